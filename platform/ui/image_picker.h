#pragma once
// The image picker: the photo library is the image and video files at the top
// of Documents/ (newest name order), shown as a list; there is no camera
// here, so isSourceTypeAvailable(Camera) is false. Choosing a file reports
// its media type ("public.image" or "public.movie") and, for an image, the
// name of a copy under Caches/ImagePicker that ImageRef::named() can show
// (the original and the edited picture are the same copy). A file whose
// name is not a plain file name of Documents/ is never read.
//
// Presented modally by its user, who dismisses it from the delegate's
// calls. Main thread only.

#include "platform/foundation/value.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kest {

class ImagePickerController;

enum class ImagePickerSourceType { PhotoLibrary, Camera, SavedPhotosAlbum };

// Keys of the info a finished pick reports.
inline constexpr const char* kImagePickerMediaType = "UIImagePickerControllerMediaType";
inline constexpr const char* kImagePickerOriginalImage = "UIImagePickerControllerOriginalImage";
inline constexpr const char* kImagePickerEditedImage = "UIImagePickerControllerEditedImage";
inline constexpr const char* kImagePickerMediaURL = "UIImagePickerControllerMediaURL";
inline constexpr const char* kMediaTypeImage = "public.image";
inline constexpr const char* kMediaTypeMovie = "public.movie";

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerDidFinishPickingMediaWithInfo(ImagePickerController& picker, const Value& info) {}
    virtual void imagePickerControllerDidCancel(ImagePickerController& picker) {}
};

class ImagePickerController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    static bool isSourceTypeAvailable(ImagePickerSourceType type);
    static std::vector<std::string> availableMediaTypesForSourceType(ImagePickerSourceType type);
    // The media type of a file name by its ending; "" for other files.
    static std::string mediaTypeOfFile(const std::string& name);

    // Keeps picture bytes (SVG, PNG, JPEG or GIF, told by their first bytes)
    // as a new file under Caches/ImagePicker and returns the name
    // ImageRef::named() finds it by; "" when the bytes are none of these or
    // cannot be written.
    static std::string storePicture(const std::string& bytes);

    ImagePickerController();
    ~ImagePickerController() override;

    ImagePickerSourceType sourceType() const { return sourceType_; }
    void setSourceType(ImagePickerSourceType t) { sourceType_ = t; }
    const std::vector<std::string>& mediaTypes() const { return mediaTypes_; }
    void setMediaTypes(std::vector<std::string> types) { mediaTypes_ = std::move(types); }
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool a) { allowsEditing_ = a; }
    ImagePickerControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(ImagePickerControllerDelegate* d) { delegate_ = d; }

    // The album's files (plain names under Documents/) of the allowed media types.
    const std::vector<std::string>& files() const { return files_; }
    // Picks the album file of that name, as a tap on its row does; false
    // when there is no such file in the album.
    bool pickFile(const std::string& name);
    // The cancel button.
    void cancel();

    void loadView() override;
    void viewDidLoad() override;
    int numberOfRows(TableView& tv, int section) override;
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override;
    bool canEditRow(TableView& tv, IndexPath ip) override { return false; }
    void didSelectRow(TableView& tv, IndexPath ip) override;

private:
    void reloadFiles();

    ImagePickerSourceType sourceType_ = ImagePickerSourceType::PhotoLibrary;
    std::vector<std::string> mediaTypes_{kMediaTypeImage};
    bool allowsEditing_ = false;
    ImagePickerControllerDelegate* delegate_ = nullptr;
    std::vector<std::string> files_;
    std::shared_ptr<TableView> table_;
};

}  // namespace kest

/*
 * Lets the user pick an image or movie from the app's documents folder in a table screen and
 * reports the choice to a delegate. reloadFiles lists the regular files whose type, judged by
 * extension, is among mediaTypes_; the table's data source and delegate are this controller. A
 * picked image is not handed over by path: storePicture writes its bytes under a new numbered name
 * into a caches folder that is registered once as an ImageLoader search folder, and the info
 * passed to the delegate carries that name, so screens can load it through ImageLoader::named. A
 * movie is passed by its full path instead.
 */
#include "platform/ui/image_picker.h"

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view_cell.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>

namespace kest {

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool plainName(const std::string& name) {
    // Refuses any name that could reach outside the folder it is joined to.
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name != "." && name != "..";
}

// The folder of the picked copies, a search folder of the image loader.
std::filesystem::path pickedFolder() {
    const auto dir = Paths::caches() / "ImagePicker";
    // The folder is made on every call; the static list only keeps ImageLoader from gaining the
    // same search folder twice.
    Files::createDirectories(dir);
    static std::mutex mutex;
    static std::vector<std::filesystem::path> added;
    std::lock_guard lock(mutex);
    if (std::find(added.begin(), added.end(), dir) == added.end()) {
        ImageLoader::addSearchDirectory(dir);
        added.push_back(dir);
    }
    return dir;
}

}  // namespace

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType type) {
    // Every source except the camera is reported as available.
    return type != ImagePickerSourceType::Camera;
}

std::vector<std::string> ImagePickerController::availableMediaTypesForSourceType(ImagePickerSourceType type) {
    if (!isSourceTypeAvailable(type)) return {};
    return {kMediaTypeImage, kMediaTypeMovie};
}

std::string ImagePickerController::mediaTypeOfFile(const std::string& name) {
    // Case-insensitive: "Clip.MOV" is a movie and "A.PNG" an image; any other extension gives an
    // empty type.
    const std::string ext = lower(std::filesystem::path(name).extension().string());
    if (ext == ".svg" || ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".gif") return kMediaTypeImage;
    if (ext == ".mp4" || ext == ".mov" || ext == ".m4v") return kMediaTypeMovie;
    return {};
}

std::string ImagePickerController::storePicture(const std::string& bytes) {
    std::string ext;
    // The leading bytes choose the extension; anything else counts as SVG only when "<svg" first
    // appears within the first 512 bytes. Unrecognised bytes write nothing and give an empty name.
    if (bytes.rfind("\x89PNG", 0) == 0)
        ext = ".png";
    else if (bytes.rfind("\xFF\xD8", 0) == 0)
        ext = ".jpg";
    else if (bytes.rfind("GIF8", 0) == 0)
        ext = ".gif";
    else if (bytes.find("<svg") != std::string::npos && bytes.find("<svg") < 512)
        ext = ".svg";
    if (ext.empty()) return {};
    static std::atomic<int> counter{0};
    // The counter starts again at 1 in each process, so names are unique only within a run.
    const std::string name = "picked-" + std::to_string(++counter) + ext;
    if (!Files::writeAtomic(pickedFolder() / name, bytes)) {
        Log::error("image picker: could not keep a picture");
        return {};
    }
    return name;
}

ImagePickerController::ImagePickerController() { setTitle("照片"); }

ImagePickerController::~ImagePickerController() {
    // The table is shared and holds this controller as data source and delegate, so it is unhooked
    // before the controller goes.
    if (table_) {
        table_->setDataSource(nullptr);
        table_->setDelegate(nullptr);
    }
}

void ImagePickerController::reloadFiles() {
    files_.clear();
    std::error_code ec;
    // An error opening or walking the folder ends the list quietly with what was found so far.
    for (const auto& entry : std::filesystem::directory_iterator(Paths::documents(), ec)) {
        if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
        const std::string name = entry.path().filename().string();
        const std::string type = mediaTypeOfFile(name);
        if (type.empty() || std::find(mediaTypes_.begin(), mediaTypes_.end(), type) == mediaTypes_.end()) continue;
        files_.push_back(name);
    }
    // Sorted by name so row numbers stay stable between reloads.
    std::sort(files_.begin(), files_.end());
}

void ImagePickerController::loadView() {
    const Size size = Application::shared().applicationFrame().size;
    auto root = std::make_shared<View>(Rect{0, 0, size.width, size.height});
    root->setBackgroundColor(Color::white());
    setView(root);
    auto bar = std::make_shared<Label>(Rect{0, 0, size.width, 44});
    bar->setText("照片");
    bar->setTextAlignment(TextAlignment::Center);
    bar->setBackgroundColor(Color::rgb255(47, 111, 214));
    bar->setTextColor(Color::white());
    root->addSubview(bar);
    // A 60 point wide button over the right end of the 44 point title bar.
    auto cancelButton = Button::withType(ButtonType::Custom, Rect{size.width - 60, 0, 60, 44});
    cancelButton->setTitle("取消");
    cancelButton->setTitleColor(Color::white());
    cancelButton->addTarget([this] { cancel(); }, ControlEvent::TouchUpInside);
    root->addSubview(cancelButton);
    table_ = std::make_shared<TableView>(Rect{0, 44, size.width, size.height - 44});
    table_->setDataSource(this);
    table_->setDelegate(this);
    root->addSubview(table_);
}

void ImagePickerController::viewDidLoad() {
    ViewController::viewDidLoad();
    // files_ is filled after loadView has made table_, which reloadData needs.
    reloadFiles();
    table_->reloadData();
}

int ImagePickerController::numberOfRows(TableView&, int) { return static_cast<int>(files_.size()); }

std::shared_ptr<TableViewCell> ImagePickerController::cellForRow(TableView& tv, IndexPath ip) {
    auto cell = tv.dequeueReusableCell("pickerCell");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "pickerCell");
    // at() throws for a row past the list rather than reading beyond it.
    cell->textLabel()->setText(files_.at(static_cast<std::size_t>(ip.row)));
    return cell;
}

void ImagePickerController::didSelectRow(TableView&, IndexPath ip) {
    if (ip.row >= 0 && static_cast<std::size_t>(ip.row) < files_.size())
        pickFile(files_[static_cast<std::size_t>(ip.row)]);
}

bool ImagePickerController::pickFile(const std::string& name) {
    // Loading the view runs viewDidLoad, which fills files_, so a pick can be made before the
    // screen was ever shown.
    if (!isViewLoaded()) view();
    // Only a plain name currently in the list can be picked.
    if (!plainName(name) || std::find(files_.begin(), files_.end(), name) == files_.end()) return false;
    const std::string type = mediaTypeOfFile(name);
    Value info = Value::object();
    info[kImagePickerMediaType] = type;
    const auto source = Paths::documents() / name;
    if (type == kMediaTypeImage) {
        // An unreadable file reads as empty bytes, which storePicture refuses, so the pick fails.
        const std::string copyName = storePicture(Files::read(source).value_or(""));
        if (copyName.empty()) {
            Log::error("image picker: %s is no picture", name.c_str());
            return false;
        }
        info[kImagePickerOriginalImage] = copyName;
        // Original and edited image both name the same stored copy.
        info[kImagePickerEditedImage] = copyName;
    } else {
        info[kImagePickerMediaURL] = source.string();
    }
    if (delegate_) delegate_->imagePickerDidFinishPickingMediaWithInfo(*this, info);
    return true;
}

void ImagePickerController::cancel() {
    if (delegate_) delegate_->imagePickerControllerDidCancel(*this);
}

}  // namespace kest

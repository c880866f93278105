// The image picker: the album is the image and video files of Documents/.

#include <gtest/gtest.h>

#include "platform/foundation/paths.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/image_picker.h"
#include "tests/support/city_db_builder.h"

namespace kest::testing {
namespace {

// Keeps every info value the picker hands its delegate, in the order given, and counts
// cancellations, so a test can check both what was reported and how many times.
class PickerRecorder : public ImagePickerControllerDelegate {
public:
    void imagePickerDidFinishPickingMediaWithInfo(ImagePickerController&, const Value& info) override {
        picked.push_back(info);
    }
    void imagePickerControllerDidCancel(ImagePickerController&) override { ++cancelled; }
    std::vector<Value> picked;
    int cancelled = 0;
};

// An SVG that gives itself a width and height of 40, so the loader can load it; the picked copy is
// later checked to be 40 wide.
constexpr const char* kSquare =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\"><rect width=\"40\" height=\"40\" "
    "fill=\"#c33\"/></svg>";

// Only the album is a source here, and it offers the image and movie types in that order. A file's
// type goes by its extension: "ME.PNG" shows that letter case does not matter, and an unknown
// extension or none gives the empty string.
TEST(ImagePickerTest, NoCameraHereAndTheAlbumOffersImagesAndMovies) {
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));
    EXPECT_TRUE(ImagePickerController::availableMediaTypesForSourceType(ImagePickerSourceType::Camera).empty());
    EXPECT_EQ(ImagePickerController::availableMediaTypesForSourceType(ImagePickerSourceType::PhotoLibrary),
              (std::vector<std::string>{kMediaTypeImage, kMediaTypeMovie}));
    const std::pair<const char*, const char*> cases[] = {{"me.svg", kMediaTypeImage},
                                                         {"ME.PNG", kMediaTypeImage},
                                                         {"a.jpeg", kMediaTypeImage},
                                                         {"clip.mov", kMediaTypeMovie},
                                                         {"clip.mp4", kMediaTypeMovie},
                                                         {"notes.txt", ""},
                                                         {"noext", ""}};
    for (const auto& [name, type] : cases) EXPECT_EQ(ImagePickerController::mediaTypeOfFile(name), type) << name;
}

TEST(ImagePickerTest, PickingAnImageReportsAShowableCopyAndAMovieItsType) {
    CityTestHome home;
    ASSERT_TRUE(Files::writeAtomic(Paths::documents() / "me.svg", kSquare));
    ASSERT_TRUE(Files::writeAtomic(Paths::documents() / "clip.mp4", "not really a movie"));
    ASSERT_TRUE(Files::writeAtomic(Paths::documents() / "notes.txt", "text"));
    PickerRecorder recorder;
    auto picker = std::make_shared<ImagePickerController>();
    picker->setMediaTypes(ImagePickerController::availableMediaTypesForSourceType(ImagePickerSourceType::PhotoLibrary));
    picker->setDelegate(&recorder);
    // files() is checked only after view() has been asked for. The list comes back sorted,
    // clip.mp4 before me.svg, and leaves notes.txt out because it is neither an image nor a movie.
    picker->view();
    EXPECT_EQ(picker->files(), (std::vector<std::string>{"clip.mp4", "me.svg"}));

    ASSERT_TRUE(picker->pickFile("me.svg"));
    ASSERT_EQ(recorder.picked.size(), 1u);
    EXPECT_EQ(recorder.picked[0][kImagePickerMediaType], kMediaTypeImage);
    // For an image, the original-image entry is a name that ImageLoader::named can find, and the
    // edited-image entry names the same copy.
    const std::string copy = recorder.picked[0][kImagePickerOriginalImage].get<std::string>();
    EXPECT_EQ(recorder.picked[0][kImagePickerEditedImage], copy);
    auto image = ImageLoader::named(copy);
    ASSERT_NE(image, nullptr) << copy;
    EXPECT_DOUBLE_EQ(image->width(), 40);

    ASSERT_TRUE(picker->pickFile("clip.mp4"));
    ASSERT_EQ(recorder.picked.size(), 2u);
    EXPECT_EQ(recorder.picked[1][kImagePickerMediaType], kMediaTypeMovie);
    // A movie pick reports its media type but carries no original-image entry.
    EXPECT_FALSE(recorder.picked[1].contains(kImagePickerOriginalImage));

    // Only album files: no other folder, no text file.
    EXPECT_FALSE(picker->pickFile("notes.txt"));
    // A relative path that climbs out of Documents is refused, just as a file of the wrong type
    // is, and neither reaches the delegate.
    EXPECT_FALSE(picker->pickFile("../Preferences/defaults.json"));
    EXPECT_EQ(recorder.picked.size(), 2u);

    picker->cancel();
    EXPECT_EQ(recorder.cancelled, 1);
}

// storePicture picks an extension from each case's leading bytes and writes the bytes unchanged
// under Caches/ImagePicker. Bytes it cannot place, and an empty string, give an empty name and are
// not stored.
TEST(ImagePickerTest, KeptPicturesAreToldByTheirFirstBytes) {
    CityTestHome home;
    const std::pair<std::string, std::string> cases[] = {
        {std::string("\x89PNG\r\n\x1a\n", 8) + "rest", ".png"},
        {std::string("\xFF\xD8\xFF\xE0", 4) + "rest", ".jpg"},
        {"GIF89a...", ".gif"},
        {kSquare, ".svg"},
        {"plain text", ""},
        {"", ""},
    };
    for (const auto& [bytes, ext] : cases) {
        const std::string name = ImagePickerController::storePicture(bytes);
        if (ext.empty()) {
            EXPECT_EQ(name, "");
            continue;
        }
        // The name must end in the expected extension and have something before it.
        ASSERT_TRUE(name.size() > ext.size() && name.substr(name.size() - ext.size()) == ext) << name;
        EXPECT_EQ(Files::read(Paths::caches() / "ImagePicker" / name), bytes);
    }
}

// With only the image type set, the movie is left out of the list and cannot be picked by name
// either.
TEST(ImagePickerTest, AnImageOnlyPickerListsNoMovies) {
    CityTestHome home;
    ASSERT_TRUE(Files::writeAtomic(Paths::documents() / "me.svg", kSquare));
    ASSERT_TRUE(Files::writeAtomic(Paths::documents() / "clip.mp4", "x"));
    auto picker = std::make_shared<ImagePickerController>();
    picker->setMediaTypes({kMediaTypeImage});
    picker->view();
    EXPECT_EQ(picker->files(), (std::vector<std::string>{"me.svg"}));
    EXPECT_FALSE(picker->pickFile("clip.mp4"));
}

}  // namespace
}  // namespace kest::testing

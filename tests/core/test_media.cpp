/*
 * Checks get_media_in_folder, which returns the media file names in one folder, chosen by mode and
 * sorted. The MediaFolder fixture fills a fresh folder with awkward names, a subfolder, links and
 * a named pipe. Each test compares whole result vectors, so both what is kept and its order are
 * checked at once.
 */
#include "core/media.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/core/unprivileged.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using larkspire::get_media_in_folder;
using larkspire::testsupport::TempDir;
using larkspire::testsupport::write_file;
using Names = std::vector<std::string>;

namespace {

// A media folder with every kind of entry that the listing must tell apart.
class MediaFolder : public ::testing::Test {
protected:
    // Only regular files, or links that reach one, are listed, and the last suffix decides in any
    // letter case. album.jpg, dangling.jpg, folderlink.mp4 and pipe.jpg are missing from every
    // expected list, while linked.jpg is kept. photo.png.jpg and scan.Jpeg count, but
    // photo.jpg.txt, space.jpg with its trailing space, .jpg, ..jpg and anim.gif do not.
    void SetUp() override {
        const fs::path& f = folder();
        for (const char* name :
             {"B.jpg", "a.jpg", "10.jpg", "2.jpg", "Photo.JPG", "scan.Jpeg", "clip.MOV", "movie.mp4",
              "UPPER.WEBM", "a.b.c.mkv", "photo.png.jpg", "photo.jpg.txt", "notes", "captions.txt",
              ".DS_Store", ".jpg", "..jpg", ".hidden.jpg", "._IMG_0001.jpg", "trailing.",
              "my holiday photo.jpeg", "\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9.png",
              "\xE6\x97\xA5\xE6\x9C\xAC.webp", "anim.gif", "pic.heic", "space.jpg "})
            write_file(f / name, "x");
        write_file(f / "album.jpg" / "inside.jpg", "x");
        write_file(elsewhere.path() / "real.jpeg", "x");
        fs::create_symlink(elsewhere.path() / "real.jpeg", f / "linked.jpg");
        fs::create_symlink(elsewhere.path() / "missing.jpg", f / "dangling.jpg");
        fs::create_directory_symlink(elsewhere.path(), f / "folderlink.mp4");
        ASSERT_EQ(::mkfifo((f / "pipe.jpg").c_str(), 0600), 0);
    }
    const fs::path& folder() const { return dir.path(); }

    TempDir dir, elsewhere;
};

// Sorted by bytes: 10.jpg comes before 2.jpg since '1' < '2', B.jpg before a.jpg since capitals
// come first, and the escaped multibyte names come last.
const Names PHOTOS{"._IMG_0001.jpg", ".hidden.jpg", "10.jpg", "2.jpg", "B.jpg", "Photo.JPG",
                   "a.jpg", "linked.jpg", "my holiday photo.jpeg", "photo.png.jpg", "scan.Jpeg",
                   "\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9.png", "\xE6\x97\xA5\xE6\x9C\xAC.webp"};
const Names REELS{"UPPER.WEBM", "a.b.c.mkv", "clip.MOV", "movie.mp4"};
const Names ALL{"._IMG_0001.jpg", ".hidden.jpg", "10.jpg", "2.jpg", "B.jpg", "Photo.JPG",
                "UPPER.WEBM", "a.b.c.mkv", "a.jpg", "clip.MOV", "linked.jpg", "movie.mp4",
                "my holiday photo.jpeg", "photo.png.jpg", "scan.Jpeg",
                "\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9.png", "\xE6\x97\xA5\xE6\x9C\xAC.webp"};

}  // namespace

TEST_F(MediaFolder, ListsTheModesSuffixesInCodePointOrder) {
    // Only the exact lower-case words photos and reels narrow the listing; every other value gives
    // all media, including both, no mode, wrongly cased words and the empty string.
    const std::pair<std::optional<std::string>, const Names*> cases[] = {
        {"photos", &PHOTOS}, {"reels", &REELS}, {"both", &ALL},  {std::nullopt, &ALL},
        {"Photos", &ALL},    {"REELS", &ALL},   {"video", &ALL}, {"", &ALL},
    };
    for (const auto& [mode, expected] : cases) {
        SCOPED_TRACE(mode.value_or("(nothing)"));
        EXPECT_EQ(get_media_in_folder(folder().string(), mode), *expected);
    }
}

// The path is used as given. An empty path lists nothing rather than the working folder. A missing
// folder, a file or a dangling link gives an empty list instead of an error. A trailing slash, a
// folder link or a relative path all reach the media folder.
TEST_F(MediaFolder, TakesTheFolderAsGiven) {
    TempDir other;
    write_file(other.path() / "a.jpg", "x");
    fs::create_directory_symlink(folder(), other.path() / "link to media");
    const fs::path old_cwd = fs::current_path();
    fs::current_path(other.path());
    const std::pair<std::string, Names> cases[] = {
        {"", {}},  // the working folder is not looked at
        {(folder() / "missing").string(), {}},
        {(folder() / "a.jpg").string(), {}},  // a file
        {(folder() / "dangling.jpg").string(), {}},
        {folder().string() + "/", ALL},
        {(other.path() / "link to media").string(), ALL},  // a link to the folder
        {"link to media", ALL},                            // relative
        {".", {"a.jpg"}},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(get_media_in_folder(path), expected);
    }
    // The working folder belongs to the whole process, so it is put back for the tests that
    // follow.
    fs::current_path(old_cwd);
}

TEST(MediaListing, SimpleOrderExample) {
    TempDir dir;
    for (const char* name : {"B.jpg", "a.jpg", "10.jpg", "2.jpg"}) write_file(dir.path() / name, "x");
    EXPECT_EQ(get_media_in_folder(dir.path().string(), "photos"),
              (Names{"10.jpg", "2.jpg", "B.jpg", "a.jpg"}));
}

TEST(MediaListing, UnreadableFolderRaises) {
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    write_file(dir.path() / "locked" / "a.jpg", "x");
    // The file is written first, since the subfolder cannot be entered once its permissions are
    // cleared; unlike a missing folder, this one is expected to make the listing fail.
    fs::permissions(dir.path() / "locked", fs::perms::none);
    const std::string folder = (dir.path() / "locked").string();
    EXPECT_TRUE(larkspire::testsupport::denied_unprivileged([&] { get_media_in_folder(folder); }));
}

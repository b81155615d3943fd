// The desktop icons on a machine without installed icon themes: with a QApplication the
// style's standard icons stand in, and where the style has none the drawn icons do.
#include "platform/graphics/shellicons.h"

#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string_view>

namespace corvela {
namespace {

// Points the XDG folders and the home folder at an empty folder, so that no installed
// theme is found, and forgets icons looked up before; restores both afterwards.
class ShellIconsWithoutThemes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(empty_.isValid());
        for (const char* name : kVariables) {
            saved_.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            qputenv(name, empty_.path().toLocal8Bit());
        }
        ClearShellIconCache();
    }
    void TearDown() override {
        for (const auto& v : saved_) {
            if (v.set)
                qputenv(v.name, v.value);
            else
                qunsetenv(v.name);
        }
        ClearShellIconCache();
    }

    static constexpr const char* kVariables[] = {"XDG_DATA_DIRS", "XDG_DATA_HOME", "HOME"};
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    std::vector<Saved> saved_;
    QTemporaryDir empty_;
};

bool SamePixels(const TBitmap& a, const TBitmap& b) {
    return a.Image() == b.Image();
}

TEST_F(ShellIconsWithoutThemes, StyleIconsFillEitherSize) {
    for (const int size : {SmallShellIconSize, LargeShellIconSize})
        for (int index = 0; index < ShellIconCount; ++index) {
            SCOPED_TRACE(::testing::Message() << "index " << index << " size " << size);
            TBitmap icon, drawn;
            ASSERT_TRUE(ShellIndexIcon(index, size, icon));
            ASSERT_TRUE(BuiltInShellIcon(index, size, drawn));
            ASSERT_EQ(icon.Width(), size);
            ASSERT_EQ(icon.Height(), size);

            // Filled, not a small picture lost in the middle of a large place.
            int top = size, bottom = -1;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    if (qAlpha(icon.Image().pixel(x, y)) > 0) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            EXPECT_GE(bottom - top + 1, size * 5 / 8);

            // The style has no program icon: that one is drawn.
            const bool styleHasOne = index != static_cast<int>(TShellIcon::Executable);
            EXPECT_EQ(SamePixels(icon, drawn), !styleHasOne);
        }
}

// A name with NUL bytes (markup may say anything) is the name up to the first of them, as
// the file system would read it: Qt's suffix match of the MIME cache takes a NUL character
// for the end of a suffix and reads past the cache (it crashed a long fuzz run).
TEST(ShellIcons, ANameWithNulBytesIsTheNameUpToTheFirst) {
    for (const std::string_view name : {std::string_view("notes.txt\0\0\0\0.png", 17),
                                        std::string_view("x\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0.t\"file:/t//", 28)}) {
        const std::string_view cut = name.substr(0, name.find('\0'));
        TBitmap withNuls, upToThem;
        EXPECT_EQ(ShellFileTypeIcon(name, SmallShellIconSize, withNuls),
                  ShellFileTypeIcon(cut, SmallShellIconSize, upToThem));
        EXPECT_TRUE(SamePixels(withNuls, upToThem));
    }
}

} // namespace
} // namespace corvela

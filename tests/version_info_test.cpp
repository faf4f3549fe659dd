// SPDX-FileCopyrightText: 2026 the xyz authors
// SPDX-License-Identifier: MIT

// Reads the version resource of the shipped xyz.exe back through the
// Windows API, as Explorer does for the program's Properties.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>

namespace {

class version_info : public ::testing::Test {
  protected:
    void SetUp() override
    {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(XYZ_SHIPPED_PROGRAM, &ignored);
        ASSERT_NE(size, 0u) << XYZ_SHIPPED_PROGRAM << " has no version resource";
        data_.resize(size);
        ASSERT_TRUE(GetFileVersionInfoA(XYZ_SHIPPED_PROGRAM, 0, size, data_.data()));
    }

    const VS_FIXEDFILEINFO *fixed()
    {
        void *value = nullptr;
        UINT length = 0;
        if (!VerQueryValueA(data_.data(), "\\", &value, &length) ||
            length < sizeof(VS_FIXEDFILEINFO))
            return nullptr;
        return static_cast<const VS_FIXEDFILEINFO *>(value);
    }

    // A string of the U.S. English, Unicode table, or "(missing)".
    std::string text(const std::string &name)
    {
        void *value = nullptr;
        UINT length = 0;
        const std::string path = "\\StringFileInfo\\040904B0\\" + name;
        if (!VerQueryValueA(data_.data(), path.c_str(), &value, &length) || length == 0)
            return "(missing)";
        return static_cast<const char *>(value);
    }

  private:
    std::vector<char> data_;
};

TEST_F(version_info, numbers_are_the_project_version)
{
    const VS_FIXEDFILEINFO *info = fixed();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->dwSignature, 0xFEEF04BDu);
    const std::uint32_t major_minor = (XYZ_VERSION_MAJOR << 16) | XYZ_VERSION_MINOR;
    const std::uint32_t patch_0 = XYZ_VERSION_PATCH << 16;
    EXPECT_EQ(info->dwFileVersionMS, major_minor);
    EXPECT_EQ(info->dwFileVersionLS, patch_0);
    EXPECT_EQ(info->dwProductVersionMS, major_minor);
    EXPECT_EQ(info->dwProductVersionLS, patch_0);
    EXPECT_EQ(info->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(info->dwFileFlags & info->dwFileFlagsMask, 0u)
        << "marked debug, pre-release or patched";
}

TEST_F(version_info, strings_name_the_product)
{
    EXPECT_EQ(text("FileVersion"), XYZ_VERSION ".0");
    EXPECT_EQ(text("ProductVersion"), XYZ_VERSION);
    EXPECT_EQ(text("ProductName"), "xyz");
    EXPECT_EQ(text("OriginalFilename"), "xyz.exe");
    EXPECT_EQ(text("FileDescription"), XYZ_DESCRIPTION);
    EXPECT_EQ(text("LegalCopyright"), XYZ_COPYRIGHT);
}

} // namespace

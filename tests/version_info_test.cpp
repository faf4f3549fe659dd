// SPDX-FileCopyrightText: 2026 the xyz authors
// SPDX-License-Identifier: MIT

// Reads the version resource of the shipped xyz.exe back through the
// Windows API, as Explorer does for the program's Properties, and its
// application manifest, as the loader does when it starts the program.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// The program's name, as the resource must give it.
constexpr char program[] = "xyz";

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
    // The numbers of project()'s version, "major.minor.patch", read here.
    unsigned major = 0, minor = 0, patch = 0;
    ASSERT_EQ(std::sscanf(XYZ_VERSION, "%u.%u.%u", &major, &minor, &patch), 3) << XYZ_VERSION;
    const std::uint32_t major_minor = (major << 16) | minor;
    const std::uint32_t patch_0 = patch << 16;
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
    EXPECT_EQ(text("ProductName"), program);
    EXPECT_EQ(text("InternalName"), program);
    EXPECT_EQ(text("OriginalFilename"), std::string(program) + ".exe");
    EXPECT_EQ(text("FileDescription"), XYZ_DESCRIPTION);
    EXPECT_EQ(text("LegalCopyright"), XYZ_COPYRIGHT);
}

// The manifest resource that the loader reads: RT_MANIFEST, ID 1.
class manifest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        module_ = LoadLibraryExA(XYZ_SHIPPED_PROGRAM, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module_, nullptr) << XYZ_SHIPPED_PROGRAM;
        HRSRC found = FindResourceA(module_, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
        ASSERT_NE(found, nullptr) << "no RT_MANIFEST resource 1";
        HGLOBAL loaded = LoadResource(module_, found);
        ASSERT_NE(loaded, nullptr);
        const auto *bytes = static_cast<const char *>(LockResource(loaded));
        text_.assign(bytes, SizeofResource(module_, found));
    }
    void TearDown() override
    {
        if (module_ != nullptr)
            FreeLibrary(module_);
    }

    bool has(const std::string &part) const { return text_.find(part) != std::string::npos; }

    std::string text_;

  private:
    HMODULE module_ = nullptr;
};

TEST_F(manifest, runs_with_the_rights_of_whoever_starts_it)
{
    EXPECT_TRUE(has("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>")) << text_;
}

TEST_F(manifest, names_every_windows_from_vista_to_11)
{
    // Vista, 7, 8, 8.1, and 10 and 11, which share one ID.
    for (const char *id :
         {"{e2011457-1546-43c5-a5fe-008deee3d3f0}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
          "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
          "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
        EXPECT_TRUE(has(std::string("<supportedOS Id=\"") + id + "\"/>")) << id;
}

TEST_F(manifest, leaves_text_handling_alone) { EXPECT_FALSE(has("activeCodePage")); }

} // namespace

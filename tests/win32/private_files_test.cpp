// Files that decide what the program trusts (the deployment file) and the
// folder installers are downloaded to: their owner and access list are read
// from the open handle, and a list that lets other users change them refuses
// them.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/own_files.h"
#include "win_test_support.h"

namespace qb::test {
namespace {

// Adds an entry granting a well-known group the right to change the object.
void GrantWrite(const std::wstring& path, WELL_KNOWN_SID_TYPE who) {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof sid;
    ASSERT_TRUE(CreateWellKnownSid(who, nullptr, sid, &sidSize));
    PACL old = nullptr, grown = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &old,
                                    nullptr, &descriptor),
              ERROR_SUCCESS);
    EXPLICIT_ACCESSW access{};
    access.grfAccessPermissions = GENERIC_WRITE | GENERIC_READ;
    access.grfAccessMode = GRANT_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(sid);
    ASSERT_EQ(SetEntriesInAclW(1, &access, old, &grown), ERROR_SUCCESS);
    ASSERT_EQ(SetNamedSecurityInfoW(const_cast<LPWSTR>(path.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, grown, nullptr),
              ERROR_SUCCESS);
    LocalFree(grown);
    LocalFree(descriptor);
}

TEST(PrivateFiles, ADeploymentFileOthersMayChangeIsRefused) {
    ScratchDir dir;
    const std::wstring file = dir.path() + L"quembaBalanca.deploy";
    std::ofstream(std::filesystem::path(file)) << "[Deploy]\n";
    std::string error;
    EXPECT_TRUE(platform::CheckPrivateFile(U8(file), error)) << error;
    // Wine keeps of an access list only what the Unix mode can hold: of
    // these, "Everyone".
    std::vector<WELL_KNOWN_SID_TYPE> others = {WinWorldSid};
    if (!RunningUnderWine()) others.insert(others.end(), {WinAuthenticatedUserSid, WinBuiltinUsersSid});
    for (WELL_KNOWN_SID_TYPE who : others) {
        const std::wstring each = dir.path() + L"each.deploy";
        std::ofstream(std::filesystem::path(each)) << "[Deploy]\n";
        GrantWrite(each, who);
        error.clear();
        EXPECT_FALSE(platform::CheckPrivateFile(U8(each), error)) << who;
        EXPECT_NE(error.find("outros usuários podem alterá-lo"), std::string::npos) << error;
        DeleteFileW(each.c_str());
    }
}

TEST(PrivateFiles, TheDownloadFolderIsMadeProtectedAndOneOthersMayChangeIsRefused) {
    ScratchDir dir;
    platform::PrivateFolder folder;
    std::string error;
    ASSERT_TRUE(folder.Open(U8(dir.path()), {"QuembaBalanca", "Update"}, error)) << error;
    // The list of the folder made: protected (nothing inherited), this user
    // and the system only.
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(W(folder.Path()).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, &dacl, nullptr, &descriptor),
              ERROR_SUCCESS);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    ASSERT_NE(dacl, nullptr);
    if (!RunningUnderWine()) {  // Wine derives the list from the Unix mode
        EXPECT_NE(control & SE_DACL_PROTECTED, 0);
        EXPECT_EQ(dacl->AceCount, 2);
    }
    LocalFree(descriptor);
    ASSERT_TRUE(folder.Create("QuembaBalanca_Setup.exe", error)) << error;
    ASSERT_TRUE(folder.Write("MZ", 2, error)) << error;
    ASSERT_TRUE(folder.Finish(error)) << error;
    EXPECT_TRUE(folder.Remove("QuembaBalanca_Setup.exe"));

    // An Update folder that an administrator left open to all users.
    platform::PrivateFolder closed;
    GrantWrite(dir.path() + L"QuembaBalanca\\Update", RunningUnderWine() ? WinWorldSid : WinAuthenticatedUserSid);
    error.clear();
    EXPECT_FALSE(closed.Open(U8(dir.path()), {"QuembaBalanca", "Update"}, error));
    EXPECT_NE(error.find("outros usuários podem alterá-lo"), std::string::npos) << error;
}

}  // namespace
}  // namespace qb::test

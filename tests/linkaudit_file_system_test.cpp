// Writing targets back as the file system has them: permissions, owners, ACLs and extended
// attributes, hard links, symbolic links in shared folders, long names.
#include "tests/linkaudit_fixtures.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

using namespace pellux::test;
using namespace pellux::test::la;

namespace {

std::string source() {
    return data_module(Module().info("040").title("New").year("2024"));
}

std::string target(const std::string& title) {
    return data_module(Module().info("050").content(dm_ref("040", "", dm_items(title, "2024"))));
}

struct stat stat_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

// The owner the unprivileged runs have: nobody under root, the tests' own user otherwise.
uid_t runner_uid() {
    const passwd* nobody = geteuid() == 0 ? getpwnam("nobody") : nullptr;
    return nobody != nullptr ? nobody->pw_uid : geteuid();
}

} // namespace

// Decided as opening the file for writing would: a file the runner may not write is left
// alone and reported, whoever may write the folder.
TEST(LinkauditFileSystem, PermissionsOfTheTargetDecide) {
    if (std::string why = unprivileged_skip_reason(PELLUX_LINKAUDIT_BIN); !why.empty())
        GTEST_SKIP() << why;
    TempDir dir;
    dir.write("DMC-S.XML", source());
    for (const char* name : {"DMC-RO.XML", "DMC-OWNRO.XML", "DMC-SUID.XML", "DMC-SGID.XML"})
        dir.write(name, target("Old"));
    dir.hand_to_runner();
    chmod((dir / "DMC-OWNRO.XML").c_str(), 0444);
    chmod((dir / "DMC-SUID.XML").c_str(), 06755);
    if (geteuid() == 0) {
        // Another user's read-only file, and a file whose group the runner is not in.
        ASSERT_EQ(lchown((dir / "DMC-RO.XML").c_str(), 0, 0), 0);
        ASSERT_EQ(lchown((dir / "DMC-SGID.XML").c_str(), runner_uid(), 0), 0);
    }
    chmod((dir / "DMC-RO.XML").c_str(), 0444);
    chmod((dir / "DMC-SGID.XML").c_str(), 02755);
    gid_t sgid_group = stat_of(dir / "DMC-SGID.XML").st_gid;
    pellux::test::Run r = unprivileged(dir, {"-u", "-s", "DMC-S.XML", "DMC-RO.XML", "DMC-OWNRO.XML",
                                             "DMC-SUID.XML", "DMC-SGID.XML"});
    EXPECT_EQ(r.err, "pellux-linkaudit: ERROR: Could not write DMC-RO.XML: Permission denied\n"
                     "pellux-linkaudit: ERROR: Could not write DMC-OWNRO.XML: Permission denied\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(dir.read("DMC-RO.XML"), target("Old"));
    EXPECT_EQ(dir.read("DMC-OWNRO.XML"), target("Old"));
    EXPECT_EQ(stat_of(dir / "DMC-RO.XML").st_uid, geteuid() == 0 ? 0u : runner_uid());
    expect_written(dir, "DMC-SUID.XML", target("New"));
    EXPECT_EQ(stat_of(dir / "DMC-SUID.XML").st_mode & 07777, 06755u);
    EXPECT_EQ(stat_of(dir / "DMC-SUID.XML").st_uid, runner_uid());
    expect_written(dir, "DMC-SGID.XML", target("New"));
    struct stat sgid = stat_of(dir / "DMC-SGID.XML");
    // Set-group-ID stays only with the group it was set for.
    if (sgid.st_gid == sgid_group)
        EXPECT_EQ(sgid.st_mode & 07777, 02755u);
    else
        EXPECT_EQ(sgid.st_mode & 07777, 0755u);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"DMC-OWNRO.XML", "DMC-RO.XML", "DMC-S.XML",
                                                    "DMC-SGID.XML", "DMC-SUID.XML"}));

    // Root keeps root's powers, as in an in-place save.
    if (geteuid() == 0) {
        ASSERT_EQ(linkaudit(dir, {"-u", "-s", "DMC-S.XML", "DMC-RO.XML"}).status, 0);
        expect_written(dir, "DMC-RO.XML", target("New"));
        EXPECT_EQ(stat_of(dir / "DMC-RO.XML").st_mode & 07777, 0444u);
        EXPECT_EQ(stat_of(dir / "DMC-RO.XML").st_uid, 0u);
    }
}

namespace {

// Runs `command` through the shell; true when it succeeded.
bool shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string attribute(const std::string& path, const char* name) {
    std::vector<char> value(4096);
    ssize_t n = getxattr(path.c_str(), name, value.data(), value.size());
    return n < 0 ? "(none)" : std::string(value.data(), static_cast<size_t>(n));
}

} // namespace

TEST(LinkauditFileSystem, AclsAndExtendedAttributesAreKept) {
    if (std::string why = unprivileged_skip_reason(PELLUX_LINKAUDIT_BIN); !why.empty())
        GTEST_SKIP() << why;
    TempDir dir;
    dir.write("DMC-S.XML", source());
    dir.write("DMC-T.XML", target("Old"));
    dir.hand_to_runner();
    std::string t = dir / "DMC-T.XML";
    chmod(t.c_str(), 0640);
    if (!shell("setfacl -m u:root:rw-,g::r--,m::rw- '" + t + "'"))
        GTEST_SKIP() << "setfacl (Debian package acl) is missing or " << dir.path()
                     << " has no POSIX ACLs";
    if (setxattr(t.c_str(), "user.origin", "wren", 4, 0) != 0)
        GTEST_SKIP() << dir.path() << " has no user extended attributes";
    // An attribute that only a privileged runner may set.
    bool has_security = geteuid() == 0 && setxattr(t.c_str(), "security.pellux", "x", 1, 0) == 0;
    std::string acl = attribute(t, "system.posix_acl_access");
    mode_t mode = stat_of(t).st_mode & 07777;

    pellux::test::Run r = unprivileged(dir, {"-u", "-s", "DMC-S.XML", "DMC-T.XML"});
    EXPECT_EQ(r.err, has_security ? "pellux-linkaudit: WARNING: DMC-T.XML: Could not keep "
                                    "extended attribute security.pellux: Operation not permitted\n"
                                  : "");
    EXPECT_EQ(r.status, 0);
    expect_written(dir, "DMC-T.XML", target("New"));
    EXPECT_EQ(attribute(t, "system.posix_acl_access"), acl);
    EXPECT_EQ(stat_of(t).st_mode & 07777, mode); // the group bits did not widen
    EXPECT_EQ(attribute(t, "user.origin"), "wren");
}

namespace {

// DMC-S.XML, and DMC-T.XML with a second name, DMC-T-LINK.XML. Returns the target's inode.
ino_t lay_out_linked_target(const TempDir& dir) {
    dir.write("DMC-S.XML", source());
    dir.write("DMC-T.XML", target("Old"));
    EXPECT_EQ(link((dir / "DMC-T.XML").c_str(), (dir / "DMC-T-LINK.XML").c_str()), 0);
    return stat_of(dir / "DMC-T.XML").st_ino;
}

// DMC-T.XML is still the file `inode` with both its names.
void expect_still_linked(const TempDir& dir, ino_t inode) {
    EXPECT_EQ(stat_of(dir / "DMC-T.XML").st_ino, inode);
    EXPECT_EQ(stat_of(dir / "DMC-T.XML").st_nlink, 2u);
}

} // namespace

TEST(LinkauditFileSystem, HardLinksKeepTheirLinksAndLongNamesWork) {
    TempDir dir;
    ino_t inode = lay_out_linked_target(dir);
    // 255 bytes, the longest name common file systems allow.
    std::string long_name = "DMC-" + std::string(247, 'L') + ".XML";
    dir.write(long_name, target("Old"));
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-u", "-s", "DMC-S.XML", "DMC-T.XML", long_name}, "", "",
               0);
    expect_written(dir, "DMC-T.XML", target("New"));
    expect_written(dir, "DMC-T-LINK.XML", target("New"));
    expect_still_linked(dir, inode);
    expect_written(dir, long_name, target("New"));
    EXPECT_EQ(dir.list(),
              (std::vector<std::string>{long_name, "DMC-S.XML", "DMC-T-LINK.XML", "DMC-T.XML"}));
}

// A link in a sticky, world-writable folder is followed only when its owner is the runner
// or the folder's owner, as the kernel's protected_symlinks has it.
TEST(LinkauditFileSystem, LinksPlantedInSharedFoldersAreNotFollowed) {
    if (geteuid() != 0 || getpwnam("nobody") == nullptr)
        GTEST_SKIP() << "giving a link to another user needs root and a user nobody";
    uid_t other = getpwnam("nobody")->pw_uid;
    TempDir dir;
    dir.write("DMC-S.XML", source());
    dir.write("private/DMC-T.XML", target("Old"));
    chmod((dir / "private").c_str(), 0700);
    std::filesystem::create_directories(dir / "shared");
    std::filesystem::create_directories(dir / "owned");
    chmod((dir / "shared").c_str(), 01777);
    chmod((dir / "owned").c_str(), 01777);
    ASSERT_EQ(lchown((dir / "owned").c_str(), other, static_cast<gid_t>(-1)), 0);
    struct Case {
        std::string link;
        uid_t owner;
        bool followed;
    } cases[] = {
        {"shared/DMC-PLANTED.XML", other, false}, // another user's link
        {"shared/DMC-MINE.XML", 0, true},         // the runner's own link
        {"owned/DMC-BYOWNER.XML", other, true},   // the folder owner's link
    };
    for (const Case& c : cases) {
        dir.write("private/DMC-T.XML", target("Old"));
        ASSERT_EQ(symlink("../private/DMC-T.XML", (dir / c.link).c_str()), 0);
        ASSERT_EQ(lchown((dir / c.link).c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        pellux::test::Run r = linkaudit(dir, {"-u", "-s", "DMC-S.XML", c.link});
        if (c.followed) {
            EXPECT_EQ(r.err, "") << c.link;
            EXPECT_EQ(r.status, 0) << c.link;
            expect_written(dir, "private/DMC-T.XML", target("New"));
        } else {
            EXPECT_EQ(r.err, "pellux-linkaudit: ERROR: Could not write " + c.link +
                                 ": Permission denied\n");
            EXPECT_EQ(r.status, 3);
            EXPECT_EQ(dir.read("private/DMC-T.XML"), target("Old"));
        }
        EXPECT_TRUE(S_ISLNK(stat_of(dir / c.link).st_mode));
    }
}

// --keep-format writes through the same write-back: a hard-linked target is written in place,
// its links kept, with only the replaced element's bytes new.
TEST(LinkauditFileSystem, KeptFormatKeepsHardLinks) {
    TempDir dir;
    ino_t inode = lay_out_linked_target(dir);
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-u", "--keep-format", "-s", "DMC-S.XML", "DMC-T.XML"},
               "", "", 0);
    EXPECT_EQ(dir.read("DMC-T.XML"), target("New"));
    EXPECT_EQ(dir.read("DMC-T-LINK.XML"), target("New"));
    expect_still_linked(dir, inode);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"DMC-S.XML", "DMC-T-LINK.XML", "DMC-T.XML"}));
}

// Another user's read-only file is refused with --keep-format as without it.
TEST(LinkauditFileSystem, KeptFormatObeysPermissions) {
    if (std::string why = unprivileged_skip_reason(PELLUX_LINKAUDIT_BIN); !why.empty())
        GTEST_SKIP() << why;
    for (bool keep : {false, true}) {
        TempDir dir;
        dir.write("DMC-S.XML", source());
        dir.write("DMC-RO.XML", target("Old"));
        dir.hand_to_runner();
        if (geteuid() == 0) {
            ASSERT_EQ(lchown((dir / "DMC-RO.XML").c_str(), 0, 0), 0);
        }
        chmod((dir / "DMC-RO.XML").c_str(), 0444);
        std::vector<std::string> args{"-u", "-s", "DMC-S.XML", "DMC-RO.XML"};
        if (keep)
            args.insert(args.begin() + 1, "--keep-format");
        pellux::test::Run r = unprivileged(dir, args);
        EXPECT_EQ(r.err, "pellux-linkaudit: ERROR: Could not write DMC-RO.XML: Permission denied\n")
            << keep;
        EXPECT_EQ(r.status, 3) << keep;
        EXPECT_EQ(dir.read("DMC-RO.XML"), target("Old")) << keep;
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"DMC-RO.XML", "DMC-S.XML"})) << keep;
    }
}

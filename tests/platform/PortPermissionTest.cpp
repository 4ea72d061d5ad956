// The message for a port the operator may not open names the port, the device behind
// it, its group and the fix.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/PortPermission.h"

TEST(PortPermission, NamesTheDeviceItsGroupAndTheFix) {
    char pattern[] = "/tmp/mcdl-perm-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so pattern then holds the created directory's path.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string node = dir + "/ttyUSB0", link = dir + "/COM5";
    std::ofstream(node) << "";
    // The port is passed as a link, so the message has to follow it to the node, the "(node)" part
    // checked below.
    ASSERT_EQ(::symlink(node.c_str(), link.c_str()), 0);
    struct stat info {};
    ASSERT_EQ(::stat(node.c_str(), &info), 0);
    const group* g = ::getgrgid(info.st_gid);
    // The group is spelled the way the message should spell it: its name when getgrgid knows the
    // id, else the bare number.
    const std::string groupName = g ? g->gr_name : std::to_string(info.st_gid);

    const std::string text = PortPermissionMessage(link);
    EXPECT_NE(text.find("no permission to open " + link + " (" + node + ")"), std::string::npos) << text;
    EXPECT_NE(text.find("group " + groupName), std::string::npos) << text;
    EXPECT_NE(text.find("usermod -aG " + groupName), std::string::npos) << text;
    EXPECT_NE(text.find("70-multicdmadownload.rules"), std::string::npos) << text;
    std::filesystem::remove_all(dir);
}

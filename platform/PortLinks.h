#pragma once
#include <functional>
#include <map>
#include <string>

// The COM<N> links of a port dir, each a symlink to a tty.

// Every "COM<N>" symlink of the dir (number -> link target).
std::map<int, std::string> ReadPortLinks(const std::string& portDir);

// Makes <portDir>/COM<number> a link to target in one step (a temporary link renamed
// over the name), so an opener finds the old link or the new one.
bool PublishPortLink(const std::string& portDir, int number, const std::string& target, std::string& error);

// Removes <portDir>/COM<number> when it is a symlink; true when no link is left.
bool RemovePortLink(const std::string& portDir, int number);

// Creates the dir (mode 0700 for a new one) and checks that it is a directory of this
// user, so that no one else can plant links in it; false with a reason otherwise.
bool PreparePortDir(const std::string& portDir, std::string& error);

// Hands out a COM number from a counter kept in counterFile: the lowest number from
// the counter on (wrapping from maxNumber back to firstNumber) that inUse rejects
// not, so numbers are not handed out again soon after their port vanished. The caller
// holds the lock that guards the counter file. 0 when every number is in use.
int AllocatePortNumber(const std::string& counterFile, const std::function<bool(int)>& inUse, int firstNumber = 3,
                       int maxNumber = 255);

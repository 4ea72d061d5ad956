#pragma once
#include <set>
#include <string>

#include "platform/RegistryTree.h"

// Lists a virtual card's ports in a registry tree the way the drivers list the devices
// they serve, so port discovery finds them as it finds a real card's. Several cards,
// in one process or in several, may share a tree: every change is made under the
// tree's lock file, and COM numbers come from a counter kept in the tree, so a number
// is not handed to another port while a writer runs.
class CardRegistryPublisher {
public:
    explicit CardRegistryPublisher(std::string root) : tree_(std::move(root)) {}
    const std::string& Root() const { return tree_.Root(); }

    // A COM number for a new port: the next one from the tree's counter that no
    // instance of the tree names and no COM link of portDir (when given) holds.
    // 0 when the tree cannot be written or every number is taken.
    int AllocatePortNumber(const std::string& portDir = "");

    // Arrival, in the order a reader never sees half: the instance's "PortName", then
    // the service's next numbered value, then its "Count".
    bool AddInstance(const std::string& service, const std::string& instancePath, int portNumber, std::string& error);
    // Removal: the instance's "PortName" first (a reader that still finds the instance
    // finds no port), then "Count", then the later values move down to close the gap,
    // then the instance key goes.
    bool RemoveInstance(const std::string& service, const std::string& instancePath);

    // COM numbers named by the instances of the tree.
    std::set<int> NumbersInUse();

private:
    RegistryTree tree_;
};

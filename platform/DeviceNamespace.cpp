/*
 * Maps port numbers to devices. A port bound in the shared table opens the PC end of that
 * in-process line, and any other port opens the tty at "<port dir>/COM<N>". The table and an
 * optional port-dir override live in one static state behind a mutex. That mutex is released
 * before any device is opened, so a slow open never holds up Bind or Unbind.
 */
#include "platform/DeviceNamespace.h"

#include <unistd.h>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/PortTexts.h"
#include "platform/TermiosDevice.h"

namespace {

struct State {
    std::mutex mutex;
    // Shared ownership keeps a line alive while a PC end opened on it is in use, even after
    // Unbind.
    std::map<int, std::shared_ptr<InProcessLine>> bound;
    std::string portDir;
};

State& Shared() {
    static State state;
    return state;
}

}  // namespace

std::unique_ptr<SerialDevice> DeviceNamespace::Open(int port, int baud, int dataBits, int stopBits,
                                                    std::string& error) {
    if (port <= 0) {
        error = "invalid port number " + std::to_string(port);
        return nullptr;
    }
    std::shared_ptr<InProcessLine> line;
    {
        State& s = Shared();
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.bound.find(port);
        if (it != s.bound.end()) line = it->second;
    }
    const std::string name = "COM" + std::to_string(port);
    if (line) {
        auto device = line->OpenPcEnd();
        // OpenPcEnd returns null both for an end that is already open and for an unplugged line;
        // PcEndOpen tells the two apart for the message.
        if (!device) error = line->PcEndOpen() ? port_text::PortInUse(name) : name + " is not present or already open";
        return device;
    }
    // Baud, data bits and stop bits matter only on this tty path; a bound in-process line ignores
    // them.
    return TermiosDevice::Open(PortPath(port), baud, dataBits, stopBits, error, name);
}

void DeviceNamespace::Bind(int port, std::shared_ptr<InProcessLine> line) {
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.bound[port] = std::move(line);
}

void DeviceNamespace::Unbind(int port) {
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.bound.erase(port);
}

void DeviceNamespace::UnbindAll() {
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.bound.clear();
}

std::string DeviceNamespace::DefaultPortDir() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute XDG_RUNTIME_DIR is used. Otherwise root gets a directory under /run and
    // other users a per-uid directory under /tmp.
    if (runtime != nullptr && *runtime == '/') return std::string(runtime) + "/MultiCDMADownLoad/ports";
    if (getuid() == 0) return "/run/MultiCDMADownLoad/ports";
    return "/tmp/MultiCDMADownLoad-" + std::to_string(getuid()) + "/ports";
}

std::string DeviceNamespace::PortDir() {
    {
        State& s = Shared();
        std::lock_guard<std::mutex> lock(s.mutex);
        // A directory set by SetPortDir wins over MCDL_PORT_DIR, which wins over the default; an
        // empty string set here counts as unset.
        if (!s.portDir.empty()) return s.portDir;
    }
    const char* env = std::getenv("MCDL_PORT_DIR");
    if (env != nullptr && *env != '\0') return env;
    return DefaultPortDir();
}

void DeviceNamespace::SetPortDir(const std::string& dir) {
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.portDir = dir;
}

std::string DeviceNamespace::PortPath(int port) { return PortDir() + "/COM" + std::to_string(port); }

#pragma once
#include <memory>
#include <string>

#include "platform/InProcessLine.h"
#include "platform/SerialDevice.h"

// Where port number N leads. By default it is the tty that "<port dir>/COM<N>" links
// to (like Wine's dosdevices); a test may bind N to an in-process line instead.
class DeviceNamespace {
public:
    // Opens port N; null on failure with error set to a readable reason.
    static std::unique_ptr<SerialDevice> Open(int port, int baud, int dataBits, int stopBits, std::string& error);

    static void Bind(int port, std::shared_ptr<InProcessLine> line);
    static void Unbind(int port);
    static void UnbindAll();

    // The port dir: MCDL_PORT_DIR, or the directory set by SetPortDir, or the
    // runtime default kept by the sysfs port discovery.
    static std::string PortDir();
    static void SetPortDir(const std::string& dir);
    static std::string PortPath(int port);
    static std::string DefaultPortDir();
};

// Test equipment: a station that records one job and is then killed before its delivery
// thread could send the record. `fleet-append-helper DIR STATION IMEI` records through
// the job end into DIR's store and outbox, prints "appended" and waits to be killed.
#include <unistd.h>

#include <cstdio>

#include "tests/fleet/FleetHost.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: fleet-append-helper DIR STATION IMEI\n");
        return 2;
    }
    FleetHost host(argv[1], argv[2]);
    if (!host.Record(0, argv[3], true)) return 1;
    std::printf("appended\n");
    std::fflush(stdout);
    for (;;) ::pause();
}

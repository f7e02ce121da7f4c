// Prints where a port stands in the list TALVEN offers (its "portNumber"), so that a script can
// point TALVEN at a virtual line it has just started. The list is built by TALVEN's own code.

#include "printer/serial_port_list.h"
#include "printer/serial_port_source_qt.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: talven_port_index PORT\n");
        return 2;
    }
    try {
        talven::QtSerialPortSource source;
        std::vector<std::string> ports;
        talven::ListSerialPorts(ports, source, talven::QtCollateLess());
        for (std::size_t i = 0; i < ports.size(); ++i) {
            if (ports[i] == argv[1]) {
                std::printf("%zu\n", i);
                return 0;
            }
        }
        std::fprintf(stderr, "talven_port_index: %s is not in the port list\n", argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "talven_port_index: %s\n", e.what());
    }
    return 1;
}

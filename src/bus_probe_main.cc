// The bus probe's child, a program of its own beside the executable
// (platform/linux/buses/bus_probe_child.h).
#include "platform/linux/buses/bus_probe_child.h"

int main(int argc, char** argv) { tarnel::platform::linux_desktop::bus_probe_main(argc, argv); }

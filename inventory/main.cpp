/*
 * Hands the command line to inventory_main and returns its exit status.
 */
#include "inventory/inventory.hpp"

int main(int argc, char** argv) {
    return pellux::inventory::inventory_main(argc, argv);
}

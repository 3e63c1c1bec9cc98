#include "inventory/inventory.hpp"

int main(int argc, char** argv) {
    return inventory_main(argc, argv);
}

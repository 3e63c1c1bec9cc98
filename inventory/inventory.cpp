#include "inventory.hpp"

int inventory_main(int, char**) { return 0; }

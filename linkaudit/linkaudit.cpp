#include "linkaudit.hpp"

int linkaudit_main(int, char**) { return 0; }

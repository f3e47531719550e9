// The program takes no options: start-up only.
#include "app/startup.h"

int main(int argc, char** argv) { return larkspire::startup::run(argc, argv); }

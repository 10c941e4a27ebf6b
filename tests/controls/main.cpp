/*
 * Entry point for the control tests: hands argc and argv to RunWidgetTests and returns its result.
 */
#include "support/test_application.h"

int main(int argc, char** argv) { return testing_support::RunWidgetTests(argc, argv); }

// tarnwell: tells the update checker that Quillmoor is installed and which build it is, then
// ends. It has no window, reads no arguments and reports nothing; its exit status is always 0.
#include "regtool/Registration.h"

int main() {
  RegisterWithUpdateChecker("vexmo", 1942, "Quillmoor");
  return 0;
}

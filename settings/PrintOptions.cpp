/*
 * Holds the single options object, built on the first call.
 */
#include "settings/PrintOptions.h"

TPrintOptions& PrintOptions() {
  static TPrintOptions options;
  return options;
}

// The tests run in a German locale (short dates "dd.MM.yy"), set before Qt first reads it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

class TGermanLocaleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { setenv("LC_ALL", "de_DE.UTF-8", 1); }
};
inline ::testing::Environment* const kGermanLocaleEnvironment =
    ::testing::AddGlobalTestEnvironment(new TGermanLocaleEnvironment);

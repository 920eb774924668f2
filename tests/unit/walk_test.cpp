#include "common/file_walk.h"

#include <gtest/gtest.h>

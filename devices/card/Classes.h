// kxCard's class table: the driver classes this build serves, in object-map order.
#pragma once

#include <com/ClassFactory.h>

namespace kxcard {

com::ClassTable& Classes();

}  // namespace kxcard

#include "library/catalogue.h"

namespace qiv {

void RunEffect(int /*recordIndex*/) {}

}  // namespace qiv

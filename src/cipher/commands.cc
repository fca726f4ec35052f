#include "cipher/cipher.h"

namespace belz::cipher {

void encrypt(console::Console&, shell::SharedState&) {}
void decrypt(console::Console&, shell::SharedState&) {}

}  // namespace belz::cipher

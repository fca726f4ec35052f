#include "cipher/cipher.h"

namespace belz::cipher {

void encrypt_large(console::Console&, shell::SharedState&) {}
void decrypt_large(console::Console&, shell::SharedState&) {}

}  // namespace belz::cipher

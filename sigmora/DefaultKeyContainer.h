// Makes sure that the user's default key container of the base provider exists and holds a
// signature key pair; throws Exception with the failing step otherwise.
#pragma once

void EnsureDefaultKeyContainer();

// Crypto facility of the platform layer: the provider enumeration and key containers of the
// Windows crypto API. Keys are RSA key pairs made with OpenSSL, kept as files under the layer's
// root folder (plat::RootFolder()/crypt); the built-in software provider holds them.
//
// Failures return FALSE and set the thread's last error to the Windows code (the NTE_* values
// are HRESULTs, stored as they are).
#pragma once

#include "wintypes.h"

typedef ULONG_PTR HCRYPTPROV;
typedef ULONG_PTR HCRYPTKEY;
typedef unsigned int ALG_ID;

#define PROV_RSA_FULL 1u
#define PROV_RSA_SIG 2u

#define MS_DEF_PROV_A "Microsoft Base Cryptographic Provider v1.0"
#define MS_ENHANCED_PROV_A "Microsoft Enhanced Cryptographic Provider v1.0"

// CryptAcquireContext flags
#define CRYPT_VERIFYCONTEXT 0xF0000000u
#define CRYPT_NEWKEYSET 0x00000008u
#define CRYPT_DELETEKEYSET 0x00000010u
#define CRYPT_MACHINE_KEYSET 0x00000020u
#define CRYPT_SILENT 0x00000040u

// key specs and algorithms
#define AT_KEYEXCHANGE 1u
#define AT_SIGNATURE 2u
#define CALG_RSA_SIGN 0x00002400u
#define CALG_RSA_KEYX 0x0000A400u

// CryptGenKey flags: the key length in bits sits in the upper 16 bits
#define CRYPT_EXPORTABLE 0x00000001u

#define NTE_BAD_UID ((LONG)0x80090001)
#define NTE_BAD_KEY ((LONG)0x80090003)
#define NTE_BAD_ALGID ((LONG)0x80090008)
#define NTE_BAD_FLAGS ((LONG)0x80090009)
#define NTE_NO_KEY ((LONG)0x8009000D)
#define NTE_EXISTS ((LONG)0x8009000F)
#define NTE_BAD_PROV_TYPE ((LONG)0x80090014)
#define NTE_BAD_KEYSET ((LONG)0x80090016)
#define NTE_PROV_TYPE_NOT_DEF ((LONG)0x80090017)
#define NTE_KEYSET_NOT_DEF ((LONG)0x80090019)
#define NTE_FAIL ((LONG)0x80090020)
#define NTE_PROV_DLL_NOT_FOUND ((LONG)0x8009001E)
#define NTE_BAD_KEYSET_PARAM ((LONG)0x8009001F)

// The installed providers: the sub-keys of HKLM\SOFTWARE\Microsoft\Cryptography\Defaults\Provider
// (each with its "Type" value), together with the layer's built-in software providers, in name
// order. Without a buffer only the size needed (terminating zero included) is stored;
// ERROR_MORE_DATA when the buffer is too small, ERROR_NO_MORE_ITEMS past the last one.
BOOL CryptEnumProvidersA(DWORD index, DWORD* reserved, DWORD flags, DWORD* prov_type,
                         LPSTR name, DWORD* name_size);

// Opens (flags 0), creates (CRYPT_NEWKEYSET) or deletes (CRYPT_DELETEKEYSET) a key container
// of `provider` (null: the default provider of `prov_type`). A null container names the user's
// default container. CRYPT_VERIFYCONTEXT gives a context without a container.
BOOL CryptAcquireContextA(HCRYPTPROV* prov, LPCSTR container, LPCSTR provider, DWORD prov_type,
                          DWORD flags);
BOOL CryptReleaseContext(HCRYPTPROV prov, DWORD flags);
// The container's key pair for AT_SIGNATURE or AT_KEYEXCHANGE; NTE_NO_KEY when it has none.
BOOL CryptGetUserKey(HCRYPTPROV prov, DWORD key_spec, HCRYPTKEY* key);
// Makes a new RSA key pair and stores it in the container (replacing one of the same kind).
BOOL CryptGenKey(HCRYPTPROV prov, ALG_ID alg, DWORD flags, HCRYPTKEY* key);
BOOL CryptDestroyKey(HCRYPTKEY key);

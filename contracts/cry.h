/*
 * Cryptographic library.
 *
 * Every call returns 0 on success and a nonzero error code otherwise; on
 * failure nothing is handed over and nothing stays allocated.  A result
 * buffer handed over on success belongs to the caller, who releases it with
 * CRY_Free once.
 */
#ifndef CONTRACTS_CRY_H
#define CONTRACTS_CRY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Encrypts length bytes of input.  *output must be null and *outputLength 0
 * on entry.  On success *output holds *outputLength bytes of printable text
 * without NUL bytes (not necessarily terminated).  The two key selections
 * name the key to use; null or empty selects the default key. */
int CRY_Encrypt(const char *input, int32_t length, char **output, uint32_t *outputLength,
                const char *keySelection, const char *keyQualifier);

/* Decrypts what CRY_Encrypt produced with the default key. */
int CRY_Decrypt(const char *input, int32_t length, char **output, uint32_t *outputLength);

/* Releases a buffer handed over by CRY_Encrypt or CRY_Decrypt. */
void CRY_Free(char *buffer);

#ifdef __cplusplus
}
#endif

#endif

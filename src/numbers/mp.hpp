// GMP at the edges of the fixed widths: powers of any size, and the
// conversions of a GMP integer through its decimal text (mp_with_text) to a wide
// one.  Uses numbers/wide.hpp.

#pragma once

#include "wide.hpp"
#include <cstring>
#include <gmp.h>

/* A GMP integer that copies and frees itself, passed as itself where GMP
   takes an mpz_t. */
struct mp_int {
    mpz_t v;
    mp_int() { mpz_init(v); }
    mp_int(const mp_int& o) { mpz_init_set(v, o.v); }
    mp_int& operator=(const mp_int& o)
    {
        mpz_set(v, o.v);
        return *this;
    }
    ~mp_int() { mpz_clear(v); }
    operator mpz_ptr() { return v; }
    operator mpz_srcptr() const { return v; }
};

/* r = base^exponent with GMP, at any size; 1 for every exponent <= 0. */
static void mp_power(mpz_t r, unsigned long base, long exponent)
{
    mpz_ui_pow_ui(r, base, exponent > 0 ? (unsigned long)exponent : 0);
}

/* Call use(text, length) with the decimal text of x, then give the text
   back through GMP's own free function. */
template <class Use> static void mp_with_text(const mpz_t x, Use use)
{
    struct given_back { /* however use ends: it may throw */
        char* text;
        size_t length;
        ~given_back()
        {
            void (*free_text)(void*, size_t);
            mp_get_memory_functions(nullptr, nullptr, &free_text);
            free_text(text, length + 1);
        }
    } text{mpz_get_str(nullptr, 10, x), 0};
    text.length = strlen(text.text);
    use(static_cast<const char*>(text.text), text.length);
}

/* x as a wide integer. */
static wide mp_to_wide(const mpz_t x)
{
    wide w;
    mp_with_text(x, [&](const char* text, size_t length) {
        size_t end = length;
        uint64_t* l = w.room(end / BASE_DIGITS + 1);
        for (; end > 0; end = end > BASE_DIGITS ? end - BASE_DIGITS : 0) {
            l[w.size] = 0;
            for (size_t i = end > BASE_DIGITS ? end - BASE_DIGITS : 0; i < end; ++i)
                l[w.size] = 10 * l[w.size] + uint64_t(text[i] - '0');
            ++w.size;
        }
    });
    trim(w);
    return w;
}

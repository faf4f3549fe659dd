# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""The OpenPGP keys that may sign a release (packaging/KEYS), and the
signature of a release set's SHA256SUMS: made with one of them, at a time
that the set fixes, so that signing again gives the same bytes, and
checked with two implementations, gpgv and sqv.

    /usr/bin/python3 -m release_keys --keys KEYS list
    /usr/bin/python3 -m release_keys --keys KEYS check --key FINGERPRINT
    /usr/bin/python3 -m release_keys --keys KEYS sign --key FINGERPRINT --set DIR
    /usr/bin/python3 -m release_keys --keys KEYS verify FILE SIGNATURE
    /usr/bin/python3 -m release_keys --keys KEYS verify-clearsigned SIGNED TEXT

`check` fails where the key is not in the file, has expired, is revoked
or cannot sign; `sign` writes DIR/SHA256SUMS.asc with the secret key in
the gpg home that GNUPGHOME names, then verifies it; `verify` fails on
anything but a good signature, now, by a key of the file; `verify-clearsigned`
also on a signed text that is not the bytes of TEXT.
"""

import c_locale

c_locale.use()

# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""What each licence's own text says and another's does not, read from the
licences themselves (Debian's common-licenses and copyright files), not
from the generator's table: the notices must give each text under its own
heading. Phrases are compared with white space run together."""

import re

RULE = "-" * 70

# Heading ID, and the wording line under it where an ID has two texts:
# phrases that its text has, and phrases of other licences that it must not.
WORDINGS = {
    "LGPL-2.1-or-later": (["GNU LESSER GENERAL PUBLIC LICENSE Version 2.1, February 1999"], []),
    "LicenseRef-glibc-Debian-copyright": (["Debian prepackaged version of the GNU C Library"], []),
    "GPL-3.0-or-later": (["GNU GENERAL PUBLIC LICENSE Version 3, 29 June 2007"], []),
    "GPL-2.0-or-later": (["GNU GENERAL PUBLIC LICENSE Version 2, June 1991"], []),
    "GCC-exception-3.1": (["GCC RUNTIME LIBRARY EXCEPTION Version 3.1, 31 March 2009"], []),
    "GCC-exception-2.0": (["gives you unlimited permission to link the compiled version of this file"], []),
    ("GCC-exception-2.0", "in terms of the GNU General Public License"):
        (["In addition to the permissions in the GNU General Public License,"], ["Lesser"]),
    "LicenseRef-soft-fp-exception":
        (["In addition to the permissions in the GNU Lesser General Public License,",
          "The Lesser General Public License restrictions do apply"], []),
    "MIT": (["Permission is hereby granted, free of charge, to any person obtaining"], []),
    "ZPL-2.1": (["does not give you the right to use Servicemarks (sm) or Trademarks (tm)"],
                ["Neither the name of"]),
    "BSD-3-Clause": (["Redistribution and use in source and binary forms", "Neither the name of"],
                     ["Servicemarks"]),
    "BSD-2-Clause": (["Redistribution and use in source and binary forms"],
                     ["Neither the name of", "Servicemarks"]),
    "ISC": (["Permission to use, copy, modify, and distribute this software for any purpose "
             "with or without fee is hereby granted"], []),
    "SunPro": (["is freely granted, provided that this notice is preserved"], []),
    "LicenseRef-Lucent-gdtoa": (["the name of Lucent or any of its entities"], []),
    "LicenseRef-David-Gay": (["the name of the author or any of his current or former employers"], []),
    "LicenseRef-Keith-Marshall": (["without restriction of copyright"], []),
    "LicenseRef-public-domain": (["placed in the Public Domain"], []),
}


def squeeze(text):
    return " ".join(text.split())


def licence_texts(notices):
    """[(ID, wording line or "", body)] of the notices' licence texts, in
    order: each under its heading "ID: name", between two rules."""
    texts = notices.split(f"\n{RULE}\nLicence texts\n", 1)[-1]
    found = re.finditer(rf"\n{RULE}\n([^\s:]+): [^\n]+\n(?:\(the wording ([^\n]*)\)\n)?{RULE}\n\n"
                        rf"(.*?)(?=\n{RULE}\n|\Z)", texts, re.S)
    return [(m[1], m[2] or "", m[3]) for m in found]


def faults(notices):
    """What is wrong with the notices' licence texts: a text that is not its
    heading's, or a heading this table has no wording for."""
    out = []
    texts = licence_texts(notices)
    if not texts:
        out.append("the notices have no licence texts")
    for licence_id, wording, body in texts:
        key = (licence_id, wording) if (licence_id, wording) in WORDINGS else licence_id
        if key not in WORDINGS:
            out.append(f"{licence_id}: a licence this check does not know; add its wording to WORDINGS")
            continue
        has, has_not = WORDINGS[key]
        flat = squeeze(body)
        heading = licence_id + (f" (the wording {wording})" if wording else "")
        out += [f"the text under {heading} does not say \"{p}\"" for p in has if p not in flat]
        out += [f"the text under {heading} says \"{p}\", which is another licence's"
                for p in has_not if p in flat]
    return out

# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""The notices and SBOM generator of xyz's release builds: it reads the
link map of the shipped program, places every linked file in a Debian
package and a component of packaging/third-party.toml, and writes
THIRD-PARTY-NOTICES, the Debian package's copyright file, and a CycloneDX
SBOM of each package.

The table, packaging/third-party.toml
=====================================

The third-party code that a link may take into xyz, and the licence texts
that the notices give. This package reads it.

[[component]]: a linked file belongs to the first component whose
`packages` matches the Debian binary package that owns it and, where
given, whose `file_names` matches its name. A file that no component takes
fails the build: add it here, with its licence, after reading the
package's copyright file.
  c_library    the C library, which the LGPL lets users replace: the
               notices say how to get its source and relink xyz. A build
               linked with one that its builder supplied (XYZ_LIBC_DIR)
               names their files, under `supplied_licence`.
  upstream     the project's own name for it, the Debian source package
               whose upstream version it is, and NVD's CPE vendor:product
               where NVD has one.
  licence,     the SPDX expression and the copyright lines of the whole
  copyright    component; or, with
  source_tree  the file paths of its Debian source version under
  subpath      this folder: each linked member is then placed in that
               tree by its .file name and takes the licence and copyright
               of the last Files paragraph of the package's DEP-5
               copyright file that matches its path, as the format says.
               `copyright_sha256` pins the copyright lines of all the
               file's Files paragraphs, by the file's path.
  [[component.member_terms]]  linked members (`members` matches
               "archive(member)") under terms of their own, read from the
               header of `source` in the component's Debian source;
               `wording` picks the [[text]] of that wording for an ID
               that has more than one.

[[source]]: where a .file name is in more than one folder of a source
tree, the member that `defines` a symbol is `path`. `also` names Files
paragraphs that hold as well, by one of their patterns, where the source
carries more than one notice.

[[text]]: the full text of a licence or exception, headed in the notices
by its SPDX ID (LicenseRef- is ours) and name, read from `file` ("copyright":
the copyright file of the component's package; `wording` tells apart two
texts of one ID): the paragraph that a DEP-5
file calls `dep5`, the passage from the line `from` matches up to the line
before the one `to` matches, or the whole file; or given here as `text`.
`sha256` pins it for each file it is read from: a text that changes, or
an entry that points at another passage, fails the build, naming it.
"""

import c_locale

c_locale.use()


class UnknownText(ValueError):
    """What a tool wrote, or a file held, is not the text that its reader
    knows: the reader refuses it, naming where, rather than read less of it
    than there is."""

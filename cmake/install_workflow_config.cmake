# Run by cmake --install: writes the installed workflow's config.yaml from
# workflow/config.yaml with the installed binary and the installed example in
# place of the source tree's build/oligotally and examples/, so that
#   snakemake -s PREFIX/share/oligotally/workflow/Snakefile
# runs as installed. The prefix is the one of the install (--prefix), known
# only now; a DESTDIR stages the file without entering its paths.
#
# Set by the install rule: OLIGOTALLY_CONFIG (the source config.yaml),
# OLIGOTALLY_STAGING (a directory of the build to write the file in first),
# OLIGOTALLY_BINDIR, OLIGOTALLY_DATADIR and OLIGOTALLY_DOCDIR (GNUInstallDirs'
# directories, relative to the prefix or absolute).

function(oligotally_installed_dir out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

oligotally_installed_dir(bindir "${OLIGOTALLY_BINDIR}")
oligotally_installed_dir(datadir "${OLIGOTALLY_DATADIR}")
oligotally_installed_dir(docdir "${OLIGOTALLY_DOCDIR}")

file(READ "${OLIGOTALLY_CONFIG}" text)
# Each key the source tree names by a path of its own, replaced whole; a
# source config without one of these lines is an error, not a config that
# silently points into a source tree.
# The paths in YAML's single quotes (a quote within doubled), whatever the
# prefix holds.
function(oligotally_yaml_quoted out path)
  string(REPLACE "'" "''" path "${path}")
  set(${out} "'${path}'" PARENT_SCOPE)
endfunction()
oligotally_yaml_quoted(binary "${bindir}/oligotally")
oligotally_yaml_quoted(exons "${docdir}/examples/example_exons.fa")
oligotally_yaml_quoted(codons "${docdir}/examples/human.cu")
foreach(pair
    "oligotally: build/oligotally|oligotally: ${binary}"
    "exons: examples/example_exons.fa|exons: ${exons}"
    "codon_usage: examples/human.cu|codon_usage: ${codons}")
  string(FIND "${pair}" "|" bar)
  string(SUBSTRING "${pair}" 0 ${bar} from)
  math(EXPR after "${bar} + 1")
  string(SUBSTRING "${pair}" ${after} -1 to)
  string(FIND "${text}" "\n${from}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "workflow/config.yaml has no line \"${from}\" to point at the installed files")
  endif()
  string(REPLACE "\n${from}\n" "\n${to}\n" text "${text}")
endforeach()
string(REPLACE
  "# Relative paths are taken from the directory snakemake runs in (the\n# repository's top directory in the README's commands). A key left empty\n# (or null) is not passed on: the tool's default holds."
  "# As installed, the binary and the example are the installed ones (absolute\n# paths); other relative paths are taken from the directory snakemake runs\n# in. A key left empty (or null) is not passed on: the tool's default holds."
  text "${text}")

file(MAKE_DIRECTORY "${OLIGOTALLY_STAGING}")
file(WRITE "${OLIGOTALLY_STAGING}/config.yaml" "${text}")
file(INSTALL DESTINATION "${datadir}/oligotally/workflow" TYPE FILE
     FILES "${OLIGOTALLY_STAGING}/config.yaml")

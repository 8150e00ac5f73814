# Writes OUT with the commit the source tree is at, so two builds of one version are told
# apart. Runs at every build; the file changes (and its object rebuilds) only with the commit.
execute_process(
  COMMAND git -c safe.directory=* -C "${SOURCE}" describe --always --abbrev=12 --dirty --exclude=*
  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
if(failed OR commit STREQUAL "")
  set(commit "unknown")
endif()
set(text "// Made by cmake/build_commit.cmake at build time.\nnamespace Tessary {\nconst char* BuildCommit() { return \"${commit}\"; }\n}  // namespace Tessary\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()

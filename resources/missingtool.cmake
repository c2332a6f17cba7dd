# Run by a test whose program was not found when the build was configured.
message(FATAL_ERROR "${TOOL} was not found: install the Debian package ${PACKAGE} "
  "(scripts/setup does) and configure the build again")

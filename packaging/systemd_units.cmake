# The metrics timer: a hardened oneshot service that writes the node exporter's text file.
set(CARVISK_PROMETHEUS_TEXTFILE_DIR "/var/lib/prometheus/node-exporter" CACHE PATH
    "Folder of the node exporter's textfile collector")
set(carvisk_systemd_unit_dir lib/systemd/system)
# The service names the program by its installed path, which is known only when installing: cpack
# and `cmake --install --prefix` choose their own prefix. The placeholder survives the first pass.
set(CARVISK_UNIT_BINDIR "@CARVISK_UNIT_BINDIR@")
set(carvisk_unit_template ${CMAKE_CURRENT_BINARY_DIR}/carvisk-prometheus.service.in)
configure_file(linux/carvisk-prometheus.service.in ${carvisk_unit_template} @ONLY)
install(CODE "
  set(CARVISK_UNIT_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  configure_file(\"${carvisk_unit_template}\" \"${CMAKE_CURRENT_BINARY_DIR}/unit/carvisk-prometheus.service\" @ONLY)
  file(INSTALL \"${CMAKE_CURRENT_BINARY_DIR}/unit/carvisk-prometheus.service\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${carvisk_systemd_unit_dir}\")"
        COMPONENT cli)
install(FILES linux/carvisk-prometheus.timer DESTINATION ${carvisk_systemd_unit_dir} COMPONENT cli)

# Generates the table from Windows time-zone names to IANA zones out of the
# Unicode CLDR's windowsZones.xml (Debian: unicode-cldr-core), so the mapping
# follows CLDR releases instead of a hand-kept copy.
#
#   talvenor_windows_zone_table(OUTPUT_FILE)
set(TALVENOR_CLDR_WINDOWS_ZONES "/usr/share/unicode/cldr/common/supplemental/windowsZones.xml"
  CACHE FILEPATH "CLDR's windowsZones.xml, read at configure time")
set(TALVENOR_CLDR_ZONE_ALIASES "/usr/share/unicode/cldr/common/bcp47/timezone.xml"
  CACHE FILEPATH "CLDR's bcp47/timezone.xml (the other names of each zone), read at configure time")

# Every name CLDR knows for the zone, the given one first: CLDR keeps old
# names ("Asia/Calcutta") that newer zone databases may ship only as a
# legacy link, beside the current one ("Asia/Kolkata").
function(talvenor_zone_names zone aliases_text out)
  # Zone names hold letters, digits and "/_-+"; "+" is the one regex operator.
  string(REPLACE "+" "\\+" pattern "${zone}")
  set(names "${zone}")
  if(aliases_text MATCHES "alias=\"(([^\"]* )?${pattern}( [^\"]*)?)\"")
    string(REPLACE " " ";" others "${CMAKE_MATCH_1}")
    foreach(other IN LISTS others)
      if(NOT other STREQUAL zone)
        string(APPEND names " ${other}")
      endif()
    endforeach()
  endif()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

function(talvenor_windows_zone_table output)
  foreach(source "${TALVENOR_CLDR_WINDOWS_ZONES}" "${TALVENOR_CLDR_ZONE_ALIASES}")
    if(NOT EXISTS "${source}")
      message(FATAL_ERROR "CLDR data not found at '${source}' (Debian package unicode-cldr-core)")
    endif()
  endforeach()
  file(READ "${TALVENOR_CLDR_ZONE_ALIASES}" aliases_text)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TALVENOR_CLDR_WINDOWS_ZONES}"
    "${TALVENOR_CLDR_ZONE_ALIASES}")
  file(STRINGS "${TALVENOR_CLDR_WINDOWS_ZONES}" lines REGEX "<mapZone |<!-- \\(UTC")
  set(names "")
  set(display "")
  foreach(line IN LISTS lines)
    # The comment before each group is the name's display form in Windows.
    if(line MATCHES "<!-- (\\(UTC[^\"]*[^ ]) -->")
      set(display "${CMAKE_MATCH_1}")
      continue()
    endif()
    if(NOT line MATCHES "other=\"([^\"]+)\" +territory=\"([^\"]+)\" +type=\"([^\"]+)\"")
      continue()
    endif()
    set(name "${CMAKE_MATCH_1}")
    set(territory "${CMAKE_MATCH_2}")
    string(REPLACE " " ";" types "${CMAKE_MATCH_3}")
    # "001" is CLDR's golden zone: the one zone a Windows name stands for.
    if(territory STREQUAL "001")
      list(GET types 0 first)
      talvenor_zone_names("${first}" "${aliases_text}" golden)
      string(APPEND names "    {\"${name}\", \"${golden}\"},\n")
      if(NOT display STREQUAL "")
        string(APPEND names "    {\"${display}\", \"${golden}\"},\n")
        set(display "")
      endif()
    endif()
  endforeach()
  if(names STREQUAL "")
    message(FATAL_ERROR "no golden zones in '${TALVENOR_CLDR_WINDOWS_ZONES}'")
  endif()
  set(content "// Generated at configure time from ${TALVENOR_CLDR_WINDOWS_ZONES}; do not edit.
#include <string_view>
#include <utility>

namespace {

// Each Windows zone name and its display name, with the zone CLDR takes as
// the one it stands for (its territory 001): its names, blank-separated.
constexpr std::pair<std::string_view, std::string_view> WINDOWS_ZONE_NAMES[] = {
${names}};

}  // namespace
")
  file(CONFIGURE OUTPUT "${output}" CONTENT "${content}" @ONLY)
endfunction()

# Sourced by test scripts that run a program as another user (nobody): that user may not reach the
# clone (in /root, say), and a sanitized program that cannot read its suppressions file dies at exit.
# readable_lsan_suppressions FOLDER: copies the shared suppressions into FOLDER, which the script
# already made reachable for that user, and points LSAN_OPTIONS at the copy.
readable_lsan_suppressions() {
  local folder=$1 options=${LSAN_OPTIONS:-} file
  case "$options" in
    *suppressions=*) ;;
    *) return 0 ;;
  esac
  file=${options#*suppressions=}
  file=${file%%:*}
  install -m 0644 "$file" "$folder/lsan.supp"
  export LSAN_OPTIONS=${options/suppressions=$file/suppressions=$folder/lsan.supp}
}

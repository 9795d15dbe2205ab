# Shared by the vek-play test scripts: check NAME EXPECTED ACTUAL prints "ok" or "FAIL" with both
# texts and sets fail=1 on a mismatch; the script ends with "exit $fail".
fail=0
check() {  # name expected actual
    if [[ "$2" != "$3" ]]; then
        echo "FAIL $1"
        echo "  expected: $2"
        echo "  actual:   $3"
        fail=1
    else
        echo "ok   $1"
    fi
}

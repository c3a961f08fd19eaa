# The pictures of the DOS tests, for their scripts to source.

le16() { printf '\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)); }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }
# bmp WIDTH HEIGHT [BITS]: an uncompressed picture with 256 palette entries;
# the left half of each row is one run, the right half varies.
bmp() {
    local width=$1 height=$2 bits=${3:-8} row=$((($1 + 3) & ~3)) s i x y
    s="BM$(le32 $((1078 + row * height)))$(le32 0)$(le32 1078)"
    s+="$(le32 40)$(le32 "$width")$(le32 "$height")$(le16 1)$(le16 "$bits")$(le32 0)"
    s+="$(le32 $((row * height)))$(le32 2835)$(le32 2835)$(le32 256)$(le32 0)"
    for ((i = 0; i < 256; i++)); do
        s+=$(printf '\\x%02x\\x%02x\\x%02x\\x00' $i $((255 - i)) $((i * 7 & 255)))
    done
    for ((y = 0; y < height; y++)); do
        for ((x = 0; x < row; x++)); do
            s+=$(printf '\\x%02x' $((x < width / 2 ? y : (x * 37 + y) & 255)))
        done
    done
    printf '%b' "$s"
}

#!/bin/sh
# Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/ (files
# named seed-*): the example deltas and the store they leave
# (examples/expected/), a damaged store file as the store tests damage it,
# and small documents for each case the targets look at. Inputs that once found a fault are named
# regression-* and are not touched here. Run by hand after the examples or the
# cases change; the seeds are committed.
set -eu
cd "$(dirname "$0")"

delta=corpus/delta
store=corpus/store_open
nesting=corpus/nesting
direct=corpus/direct_parse
mkdir -p "$delta" "$store" "$nesting" "$direct"
rm -f "$delta"/seed-* "$store"/seed-* "$nesting"/seed-* "$direct"/seed-*

# nested NAME DEPTH INNER: DEPTH elements NAME nested, INNER inside the deepest.
nested() {
  awk -v name="$1" -v depth="$2" -v inner="$3" 'BEGIN {
    for (i = 0; i < depth; i++) printf "<%s>", name
    printf "%s", inner
    for (i = 0; i < depth; i++) printf "</%s>", name
  }'
}

# --- deltas: every example alone, then all of them in order as one input
count=0
for example in ../examples/*.xml; do
  [ -f "$example" ] || continue
  count=$((count + 1))
  cp "$example" "$delta/seed-example-$(basename "$example" .xml)"
done
if [ "$count" -gt 0 ]; then
  first=1
  for example in ../examples/*.xml; do
    [ "$first" -eq 1 ] || printf '\n'
    first=0
    printf '==> delta <==\n'
    cat "$example"
  done > "$delta/seed-examples-in-order"
fi

m='ID="720896"'
printf '<Kalmo Delta="1"><Groups %s><Group Name="Entrance"><Camera ID="103" /></Group><Group Name="Entrance" Map="plan.png" /><Group Name="New" Map=""><Camera ID="1" /></Group></Groups></Kalmo>' "$m" > "$delta/seed-groups"
printf '<Kalmo Delta="1"><Views %s><View Name="Overview"><Pane Camera="102" /></View><Folder Name="Outside" Colour="red"><View Name="Car park" /></Folder><UserViews Username="operator"><Folder Name="Shift A"><View Name="Doors"><Pane Camera="101" /></View></Folder></UserViews><UserViews ID="99"><View Name="New"><Pane Camera="1" /></View></UserViews><UserGroupViews ID="3"><Folder Name="Shared" /></UserGroupViews></Views></Kalmo>' "$m" > "$delta/seed-views"
printf '<Kalmo Delta="1"><Layouts %s><Layout Name="Quad" /><Layout Name="Wide"><Cell Row="0" Column="0" /></Layout></Layouts></Kalmo>' "$m" > "$delta/seed-layouts"
printf '<Kalmo Delta="1"><SuspectTracking %s><Entry ID="1" Delete="1" /><Entry ID="3" Plate="CD 456" /></SuspectTracking><Associations %s><Association ID="a1" Camera="102" /><IconSet ID="i1" Delete="1" /></Associations><Alerts %s><Alert ID="7" Delete="1" /></Alerts><Metadata %s><Meta ID="site" Value="South" /></Metadata><WebViews %s><WebView ID="w1" Delete="x" /></WebViews><ApplicationLayouts %s><ApplicationLayout ID="desk" Screens="3" /></ApplicationLayouts></Kalmo>' "$m" "$m" "$m" "$m" "$m" "$m" > "$delta/seed-sections"
printf '<Kalmo Delta="1"><Users><User Validated="1" Username="operator" NewUsername="supervisor" /><User Validated="1" Username="guard &amp; deputy" Delete="1" /><LDAP Validated="1" ID="12" Delete="1" /><UserGroup Validated="1" ID="3" Delete="1" /></Users></Kalmo>' > "$delta/seed-users"
printf '<Kalmo Delta="1"><Groups ID="0xB0000"><Group Name="A"><X /></Group></Groups><Groups ID=" 720896 and more"><Group Name="B"><X /></Group></Groups><Groups %s /></Kalmo>' "$m" > "$delta/seed-container-ids"
{
  printf '<?xml version="1.0" encoding="UTF-8"?>\r\n<Kalmo Delta="1"><Alerts %s><Alert ID="8">caf\303\251 &#x41;&amp;</Alert></Alerts></Kalmo>' "$m"
  printf '\n==> delta <==\n'
  printf '<Kalmo Delta="0"><Groups %s /></Kalmo>' "$m"
  printf '\n==> delta <==\n'
  printf '<Kalmo Delta="1"><Groups %s><Group Name="A"><X /></Group>' "$m"
  printf '\n==> delta <==\n'
  printf '<Kalmo Delta="1"><Groups %s>' "$m"
  nested Group 99 ''
  printf '</Groups></Kalmo>'
  printf '\n==> delta <==\n'
  printf '<Kalmo Delta="1"><Groups %s>' "$m"
  nested Group 98 '<!-- deepest -->'
  printf '</Groups></Kalmo>'
} > "$delta/seed-sequence"

# --- store files at open: the store the examples leave, alone, beside a
# damaged store file as its backup, and damaged as the store tests damage it
if [ -f ../examples/expected/ambrel.xml ]; then
  cp ../examples/expected/ambrel.xml "$store/seed-example-expected-store"
  {
    printf '<?xml ?>\n<Kalmo Delta="0">\n    <Groups ID="72'
    printf '\n==> ambrel.xml.bak <==\n'
    cat ../examples/expected/ambrel.xml
  } > "$store/seed-example-store-as-backup"
  head -c 600 ../examples/expected/ambrel.xml > "$store/seed-example-store-cut-short"
fi
cat > "$store/seed-realistic" <<'XML'
<?xml ?>
<Kalmo Delta="0">
    <Groups ID="720896" IsSupported="1">
        <Group Name="Entrance">
            <Camera ID="101" />
        </Group>
        <Group Name="Entrance" Map="plan.png">
            <Camera ID="101" X="120" Y="40" />
        </Group>
    </Groups>
    <Views ID="720896">
        <UserViews Username="operator" ID="12">
            <Folder Name="Shift A">
                <View Name="Doors">
                    <Pane Camera="101" />
                    <Layout Columns="2" Rows="1" />
                </View>
            </Folder>
        </UserViews>
    </Views>
    <Layouts ID="720896" />
    <Alerts ID="720896" IsSupported="1">
        <Alert ID="7">Motion</Alert>
    </Alerts>
    <Extension Vendor="third party" />
</Kalmo>
XML
printf '<?xml ?>\r\n<Other Delta="1">\r\n    <Groups ID="5" IsSupported="0" Extra="x" />\r\n</Other>\r\n' > "$store/seed-crlf-other-root"
printf '\357\273\277<?xml version="1.0"?><Kalmo><Groups ID="720896" /><Groups /></Kalmo>' > "$store/seed-byte-order-mark"
printf '<!-- only a comment -->' > "$store/seed-no-element"
{ printf '==> ambrel.xml.bak <==\n'; printf '<Kalmo><Layouts ID="720896" /></Kalmo>'; } > "$store/seed-backup-only"
{ printf '<Kalmo><Groups'; printf '\n==> ambrel.xml.bak <==\n'; printf '<Kalmo><Views /></Kalmo>'; } > "$store/seed-damaged-with-backup"
{ printf '==> ambrel.xml <==\n'; printf '\n==> ambrel.xml.bak <==\n'; printf '<Kalmo />'; } > "$store/seed-empty-with-backup"
{ printf '<Kalmo><Groups ID="720896" /></Kalmo>'; printf '\n==> ambrel.xml.bak <==\n'; printf 'not xml'; } > "$store/seed-good-with-damaged-backup"
{ printf '<Kalmo />'; printf '\n==> ambrel.xml.pending <==\n'; printf '<Kalmo><Gro'; } > "$store/seed-pending-left"
{
  printf 'damaged again'
  printf '\n==> ambrel.xml.unreadable <==\n'; printf 'damaged first'
  printf '\n==> ambrel.xml.unreadable.1 <==\n'; printf 'damaged second'
  printf '\n==> ambrel.xml.bak <==\n'; printf '<Kalmo'
} > "$store/seed-kept-aside-earlier"
{ nested Kalmo 100 'text'; } > "$store/seed-depth-100"
{ nested Kalmo 101 ''; printf '\n==> ambrel.xml.bak <==\n'; nested Kalmo 100 '<!-- refused -->'; } > "$store/seed-depth-101"

# --- documents for the nesting check
nested a 100 '' > "$nesting/seed-depth-100"
nested a 100 'text &amp; more' > "$nesting/seed-depth-100-text"
nested a 101 '' > "$nesting/seed-depth-101"
nested a 100 '<!-- comment -->' > "$nesting/seed-depth-100-comment"
nested a 100 '<![CDATA[ data ]]>' > "$nesting/seed-depth-100-cdata"
nested a 100 '<?xml version="1.0"?>' > "$nesting/seed-depth-100-declaration"
nested a 100 '<!DOCTYPE x>' > "$nesting/seed-depth-100-doctype"
nested a 100 '<b/>' > "$nesting/seed-depth-100-empty-element"
nested a 100 '<1>' > "$nesting/seed-depth-100-other-markup"
nested a 100 'text<b/>' > "$nesting/seed-depth-100-text-then-element"
nested a 100 '<' > "$nesting/seed-depth-100-lone-angle"
nested a 100 '</b>' > "$nesting/seed-depth-100-wrong-end-tag"
nested a 99 '<b attribute="&lt;&gt;&quot;" other='"'"'<"x>'"'"'>text</b><!-- x --><![CDATA[<a>]]><!x>' > "$nesting/seed-depth-99-awkward"
nested a 100 '<!-- unterminated' > "$nesting/seed-depth-100-unterminated"
nested a 150 '' | cut -c1-500 > "$nesting/seed-depth-150-cut"
{ printf '<?xml version="1.0" encoding="ISO-8859-1"?>\n<!DOCTYPE a [ <!ENTITY e "x"> ]>\n'; nested a 100 '&#233;&e;'; } > "$nesting/seed-declaration-doctype"
{ printf '\357\273\277<?xml ?>'; nested a 100 'caf\303\251'; } > "$nesting/seed-utf8"
{ nested a 100 ''; printf '<!-- after -->'; nested b 101 ''; } > "$nesting/seed-second-root-too-deep"
{ printf '<a>'; printf 'x\000<b/>'; printf '</a>'; } > "$nesting/seed-nul"

# attributes COUNT [REPEAT]: COUNT attributes a1, a2, ...; the one at REPEAT named a1.
attributes() {
  awk -v count="$1" -v repeat="${2:-0}" 'BEGIN {
    for (i = 1; i <= count; i++) printf " a%d=\"%d\"", (i == repeat ? 1 : i), i
  }'
}
printf '<a%s/>' "$(attributes 100)" > "$nesting/seed-attributes-100"
printf '<?xml ?><a%s>t</a>' "$(attributes 101)" > "$nesting/seed-attributes-101"
printf '<a%s/>' "$(attributes 101 50)" > "$nesting/seed-attributes-101-repeat"
nested a 99 "<b$(attributes 101)/>" > "$nesting/seed-attributes-101-at-level-100"

# --- the direct build: the store file the examples leave, and small documents
# of the forms it takes and declines
cp ../examples/expected/ambrel.xml "$direct/seed-example-expected-store"
printf '<?xml version="1.0"?><a v="&#xE9;&#65;&lt;" w='"'"'&quot;"'"'"'>x &amp; &#32; &#10;<b/>&#x1F600;</a>' > "$direct/seed-references"
printf '<a>&#32;</a><b> &#9; </b><c>&#x20;&#xA;</c><d>&</d>' > "$direct/seed-blank-texts"
printf '<a>\r\n\t<b\tc="1"/>\n\r\t\t<c/>\r\r x\t</a >' > "$direct/seed-tabs-and-line-ends"
printf '<?xml version="1.0" encoding="UTF-8"?><a n="\303\251\342\202\254">\303\251<b/>\360\237\230\200<c/>\303</a>' > "$direct/seed-utf8-columns"
printf '<?xml version="1.0" encoding="ISO-8859-1"?><a n="\351">&#xE9;\351</a>' > "$direct/seed-legacy-encoding"
printf '<?xml version='"'"'1.0'"'"' standalone='"'"'yes'"'"' other?>\n<?xml encoding="UTF8"?><!--c--><a/><!-- end -->\n' > "$direct/seed-declarations"
nested e 100 'text' > "$direct/seed-depth-100-text"
nested e 100 '<!--c-->' > "$direct/seed-depth-100-comment"
printf '<a%s/>' "$(attributes 100)" > "$direct/seed-attributes-100"
printf '<a%s/>' "$(attributes 101)" > "$direct/seed-attributes-101"

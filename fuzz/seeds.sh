#!/usr/bin/env bash
# Writes the generated seed objects into DIR: small objects that reach what the example CSDB
# does not (the older vocabulary throughout, entities, extensions and learn codes, every
# reference kind, odd encodings), and for the checker's target the source, target and recode
# objects joined by the input separator (four NUL bytes).
# Usage: fuzz/seeds.sh DIR
set -euo pipefail
dir=${1:?usage: seeds.sh DIR}
mkdir -p "$dir"
examples=$(cd "$(dirname "$0")/../examples" && pwd)

cat >"$dir/dm-current.xml" <<'X'
<?xml version="1.0" encoding="UTF-8"?>
<dmodule><identAndStatusSection><dmAddress><dmIdent>
<identExtension extensionProducer="KX7Q2" extensionCode="XYZ"/>
<dmCode modelIdentCode="EX" systemDiffCode="A" systemCode="00" subSystemCode="0" subSubSystemCode="0" assyCode="00" disassyCode="00" disassyCodeVariant="A" infoCode="040" infoCodeVariant="A" itemLocationCode="D" learnCode="H10" learnEventCode="A"/>
<language languageIsoCode="en" countryIsoCode="US"/><issueInfo issueNumber="001" inWork="00"/>
</dmIdent><dmAddressItems><issueDate year="2026" month="01" day="02"/>
<dmTitle><techName>Engine</techName><infoName>Description</infoName></dmTitle></dmAddressItems></dmAddress>
<dmStatus><responsiblePartnerCompany><enterpriseName>RPC</enterpriseName></responsiblePartnerCompany>
<originator><enterpriseName>ORIG</enterpriseName></originator>
<applic><displayText><simplePara>All</simplePara></displayText></applic>
<dmRef><dmRefIdent><dmCode modelIdentCode="EX" systemDiffCode="A" systemCode="00" subSystemCode="0" subSubSystemCode="0" assyCode="00" disassyCode="00" disassyCodeVariant="A" infoCode="022" infoCodeVariant="A" itemLocationCode="D"/></dmRefIdent></dmRef>
</dmStatus></identAndStatusSection>
<content><para>
<dmRef><dmRefIdent><identExtension extensionProducer="KX7Q2" extensionCode="XYZ"/><dmCode modelIdentCode="EX" systemDiffCode="A" systemCode="00" subSystemCode="0" subSubSystemCode="0" assyCode="00" disassyCode="00" disassyCodeVariant="A" infoCode="040" infoCodeVariant="A" itemLocationCode="D"/><issueInfo issueNumber="001" inWork="00"/><language languageIsoCode="en" countryIsoCode="US"/></dmRefIdent>
<dmRefAddressItems><dmTitle><techName>Old</techName></dmTitle><issueDate year="1999" month="01" day="01"/></dmRefAddressItems></dmRef>
<pmRef><pmRefIdent><pmCode modelIdentCode="EX" pmIssuer="12345" pmNumber="00001" pmVolume="00"/><issueInfo issueNumber="001" inWork="00"/><language languageIsoCode="en" countryIsoCode="US"/></pmRefIdent>
<pmRefAddressItems><pmTitle>Old PM</pmTitle><issueDate year="1999" month="01" day="01"/></pmRefAddressItems></pmRef>
<externalPubRef><externalPubRefIdent><externalPubCode pubCodingScheme="XYZ">ABC-123</externalPubCode><externalPubTitle>T</externalPubTitle></externalPubRefIdent>
<externalPubRefAddressItems><externalPubIssueDate year="1" month="2" day="3"/><security securityClassification="01"/><responsiblePartnerCompany><enterpriseName>X</enterpriseName></responsiblePartnerCompany><shortExternalPubTitle>S</shortExternalPubTitle></externalPubRefAddressItems></externalPubRef>
<commentRef><commentRefIdent><commentCode modelIdentCode="EX" senderIdent="12345" yearOfDataIssue="2026" seqNumber="00001" commentType="Q"/><language languageIsoCode="en" countryIsoCode="US"/></commentRefIdent></commentRef>
<infoEntityRef infoEntityRefIdent="ICN-EX-A-000000-A-12345-00001-A-01-1"/>
<graphic infoEntityIdent="ICN-EX-A-000000-A-12345-00001-A-01-1"/><symbol boardno="ICN-EX-B"/>
</para></content></dmodule>
X

cat >"$dir/dm-old.xml" <<'X'
<?xml version="1.0" encoding="ISO-8859-1"?>
<dmodule><idstatus><dmaddres><dmc><avee><modelic>EX</modelic><sdc>A</sdc><chapnum>00</chapnum><section>0</section><subsect>0</subsect><subject>00</subject><discode>00</discode><discodev>A</discodev><incode>040</incode><incodev>A</incodev><itemloc>D</itemloc></avee></dmc>
<dmcextension><dmeproducer>P</dmeproducer><dmecode>X</dmecode></dmcextension>
<dmtitle><techname>Moteur</techname><infoname>Description générale</infoname></dmtitle><issno issno="002" inwork="01"/><issdate year="2001" month="02" day="03"/><language language="fr" country="FR"/></dmaddres>
<status><rpc>X</rpc></status></idstatus>
<content><para>
<refdm><avee><modelic>EX</modelic><sdc>A</sdc><chapnum>00</chapnum><section>0</section><subsect>0</subsect><subject>00</subject><discode>00</discode><discodev>A</discodev><incode>040</incode><incodev>A</incodev><itemloc>D</itemloc></avee><issno issno="002"/><language language="fr" country="FR"/><dmtitle><techname>Ancien</techname></dmtitle><issdate year="1990" month="01" day="01"/></refdm>
<refdm><dmc><avee><modelic>EX</modelic></avee></dmc></refdm><refdm/>
<refpm><pmc><modelic>EX</modelic><pmissuer>12345</pmissuer><pmnumber>00001</pmnumber><pmvolume>00</pmvolume></pmc><pmtitle>Vieux</pmtitle><issdate year="1990" month="01" day="01"/><issno issno="001" inwork="00"/></refpm>
<addresdm><avee><modelic>EX</modelic><incode>720</incode></avee></addresdm>
</para></content></dmodule>
X

cat >"$dir/pm-current.xml" <<'X'
<?xml version="1.0" encoding="UTF-8"?>
<pm><identAndStatusSection><pmAddress><pmIdent><identExtension extensionProducer="P" extensionCode="X"/>
<pmCode modelIdentCode="EX" pmIssuer="12345" pmNumber="00001" pmVolume="00"/>
<language languageIsoCode="en" countryIsoCode="US"/><issueInfo issueNumber="001" inWork="00"/></pmIdent>
<pmAddressItems><issueDate year="2026" month="01" day="02"/><pmTitle>Manual
with	tab</pmTitle></pmAddressItems></pmAddress><pmStatus/></identAndStatusSection>
<content><pmEntry><dmRef><dmRefIdent><dmCode modelIdentCode="EX" systemDiffCode="A" systemCode="00" subSystemCode="0" subSubSystemCode="0" assyCode="00" disassyCode="00" disassyCodeVariant="A" infoCode="040" infoCodeVariant="A" itemLocationCode="D" learnCode="H10"/></dmRefIdent></dmRef>
<pmRef><pmRefIdent><identExtension extensionProducer="P" extensionCode="X"/><pmCode modelIdentCode="EX" pmIssuer="12345" pmNumber="00001" pmVolume="00"/></pmRefIdent></pmRef></pmEntry></content></pm>
X

cat >"$dir/pm-old.xml" <<'X'
<pm><idstatus><pmaddres><pmc><modelic>EX</modelic><pmissuer>12345</pmissuer><pmnumber>00001</pmnumber><pmvolume>00</pmvolume></pmc><pmtitle>Old manual</pmtitle><issno issno="001" inwork="00"/><issdate year="2000" month="01" day="01"/><language language="en" country="US"/></pmaddres></idstatus>
<content><refpm><pmc><modelic>EX</modelic><pmissuer>12345</pmissuer><pmnumber>00001</pmnumber><pmvolume>00</pmvolume></pmc><pmtitle>T</pmtitle></refpm></content></pm>
X

cat >"$dir/comment.xml" <<'X'
<comment><identAndStatusSection><commentAddress><commentIdent><commentCode modelIdentCode="EX" senderIdent="12345" yearOfDataIssue="2026" seqNumber="00001" commentType="Q"/><language languageIsoCode="en" countryIsoCode="US"/></commentIdent>
<commentAddressItems><commentTitle>Question</commentTitle><issueDate year="2026" month="03" day="04"/></commentAddressItems></commentAddress></identAndStatusSection>
<commentContent><commentRefs><dmRefGroup><dmRef><dmRefIdent><dmCode modelIdentCode="EX"/></dmRefIdent></dmRef></dmRefGroup></commentRefs></commentContent></comment>
X

cat >"$dir/imf.xml" <<'X'
<icnMetadataFile><imfIdentAndStatusSection><imfAddress><imfIdent><imfCode imfIdentIcn="ICN-EX-A-000000-A-12345-00001-A-01-1"/><issueInfo issueNumber="001" inWork="00"/></imfIdent>
<imfAddressItems><icnTitle>Picture</icnTitle><issueDate year="2026" month="05" day="06"/></imfAddressItems></imfAddress></imfIdentAndStatusSection></icnMetadataFile>
X

cat >"$dir/extpubs.xml" <<'X'
<externalPubs><group><externalPubAddress><externalPubIdent><externalPubCode pubCodingScheme="XYZ">ABC-123</externalPubCode><externalPubTitle>New title</externalPubTitle></externalPubIdent>
<externalPubAddressItems><externalPubIssueDate year="2020" month="02" day="03"/><security securityClassification="02"/><responsiblePartnerCompany><enterpriseName>Y</enterpriseName></responsiblePartnerCompany><shortExternalPubTitle>N</shortExternalPubTitle></externalPubAddressItems></externalPubAddress></group>
<externalPubAddress><externalPubIdent><externalPubTitle>Only a title</externalPubTitle></externalPubIdent></externalPubAddress><externalPubAddress/></externalPubs>
X

cat >"$dir/entities.xml" <<'X'
<?xml version="1.0"?>
<!DOCTYPE dmodule [
<!ENTITY name "Engine &amp; gearbox">
<!ENTITY deep "&name; &name;">
<!ENTITY ICN-EX-1 SYSTEM "ICN-EX-1.CGM" NDATA cgm>
<!NOTATION cgm SYSTEM "cgm">
<!ENTITY ext SYSTEM "file:///etc/hostname">
<!ATTLIST dmCode infoCodeVariant CDATA "Z">
]>
<dmodule><identAndStatusSection><pmAddress><pmIdent><pmCode modelIdentCode="EX" pmIssuer="1" pmNumber="2" pmVolume="3"/></pmIdent></pmAddress><dmAddress><dmIdent><dmCode modelIdentCode="EX" systemDiffCode="A" systemCode="00" subSystemCode="0" subSubSystemCode="0" assyCode="00" disassyCode="00" disassyCodeVariant="A" infoCode="040" itemLocationCode="D"/><language languageIsoCode="en" countryIsoCode="US"/><issueInfo issueNumber="001" inWork="00"/></dmIdent>
<dmAddressItems><issueDate year="2026" month="01" day="02"/><dmTitle><techName>&deep;</techName><infoName>&ext;</infoName></dmTitle></dmAddressItems></dmAddress><dmStatus/></identAndStatusSection>
<content><graphic infoEntityIdent="ICN-EX-1"/><refdm><avee><modelic>&name;</modelic></avee><dmtitle>&deep;</dmtitle></refdm></content></dmodule>
X

# The kinds that the checker's --check adds: a source with ids and a target whose internal,
# applicability, fragment, comment and graphic references hit and miss; a comment; an ICN
# metadata file.
cat >"$dir/kinds-source.xml" <<'X'
<?xml version="1.0"?>
<dmodule><identAndStatusSection><dmAddress><dmIdent><dmCode modelIdentCode="EX" systemDiffCode="A" systemCode="00" subSystemCode="0" subSubSystemCode="0" assyCode="00" disassyCode="00" disassyCodeVariant="A" infoCode="041" infoCodeVariant="A" itemLocationCode="D"/><language languageIsoCode="en" countryIsoCode="US"/><issueInfo issueNumber="001" inWork="00"/></dmIdent></dmAddress></identAndStatusSection>
<content><levelledPara id="par-0001"><para id="p2">Text</para></levelledPara></content></dmodule>
X
cat >"$dir/kinds-target.xml" <<'X'
<?xml version="1.0"?>
<!DOCTYPE dmodule [<!NOTATION cgm SYSTEM "cgm"><!ENTITY ICN-EX-1 SYSTEM "ICN-EX-1.CGM" NDATA cgm><!ENTITY ICN-EX-2 SYSTEM "http://x/ICN-EX-2.CGM" NDATA cgm>]>
<dmodule><identAndStatusSection><dmAddress><dmIdent><dmCode modelIdentCode="EX" systemDiffCode="A" systemCode="00" subSystemCode="0" subSubSystemCode="0" assyCode="00" disassyCode="00" disassyCodeVariant="A" infoCode="900" infoCodeVariant="A" itemLocationCode="D"/></dmIdent></dmAddress>
<dmStatus><applic id="app1"><displayText><simplePara>All</simplePara></displayText></applic></dmStatus></identAndStatusSection>
<content><referencedApplicGroup><applic id="app2"/></referencedApplicGroup>
<figure id="fig1"><graphic infoEntityIdent="ICN-EX-1"/><graphic infoEntityIdent="ICN-EX-2"/><graphic infoEntityIdent="ICN-EX-3"/></figure>
<para id="p1" applicRefId="app1"><internalRef internalRefId="fig1" internalRefTargetType="irtt01"/><internalRef internalRefId="p1" internalRefTargetType="irtt02"/><internalRef internalRefId="gone"/><xref xrefid="fig1" xidtype="table"/>
<para applicRefId="p1"/><para applicRefId="gone"/><symbol boardno="ICN-EX-4"/><infoEntityRef infoEntityRefIdent="ICN-EX-5"/>
<dmRef referredFragment="p2"><dmRefIdent><dmCode modelIdentCode="EX" systemDiffCode="A" systemCode="00" subSystemCode="0" subSubSystemCode="0" assyCode="00" disassyCode="00" disassyCodeVariant="A" infoCode="041" infoCodeVariant="A" itemLocationCode="D"/></dmRefIdent></dmRef>
<dmRef referredFragment="p9"><dmRefIdent><dmCode modelIdentCode="EX" systemDiffCode="A" systemCode="00" subSystemCode="0" subSubSystemCode="0" assyCode="00" disassyCode="00" disassyCodeVariant="A" infoCode="041" infoCodeVariant="A" itemLocationCode="D"/><issueInfo issueNumber="001" inWork="00"/></dmRefIdent></dmRef>
<commentRef><commentRefIdent><commentCode modelIdentCode="EX" senderIdent="S1" yearOfDataIssue="2026" seqNumber="00001" commentType="q"/><language languageIsoCode="en" countryIsoCode="US"/></commentRefIdent></commentRef></para></content></dmodule>
X
cat >"$dir/kinds-comment.xml" <<'X'
<?xml version="1.0"?>
<comment><identAndStatusSection><commentAddress><commentIdent><commentCode modelIdentCode="EX" senderIdent="S1" yearOfDataIssue="2026" seqNumber="00001" commentType="q"/><language languageIsoCode="en" countryIsoCode="US"/></commentIdent></commentAddress></identAndStatusSection></comment>
X
cat >"$dir/kinds-imf.xml" <<'X'
<?xml version="1.0"?>
<icnMetadataFile><imfAddress><imfIdent><imfCode imfIdentIcn="EX-1"/></imfIdent></imfAddress></icnMetadataFile>
X

# The checker: source, target and recode object in one input.
sep() { printf '\0\0\0\0'; }
join() { local first=1; for f in "$@"; do [ $first = 1 ] || sep; first=0; cat "$f"; done; }
mkdir -p "$dir/checker"
join "$dir/dm-current.xml" "$dir/dm-current.xml" >"$dir/checker/self.bin"
join "$dir/dm-old.xml" "$dir/dm-current.xml" "$dir/dm-old.xml" >"$dir/checker/old-to-current.bin"
join "$dir/pm-current.xml" "$dir/dm-current.xml" "$dir/pm-old.xml" >"$dir/checker/pm-recode.bin"
join "$dir/extpubs.xml" "$dir/dm-current.xml" >"$dir/checker/extpubs.bin"
join "$dir/entities.xml" "$dir/dm-old.xml" "$dir/entities.xml" >"$dir/checker/entities.bin"
join "$dir/dm-current.xml" "$dir/pm-current.xml" "$dir/dm-old.xml" >"$dir/checker/dm-into-pm.bin"
join "$dir/kinds-source.xml" "$dir/kinds-target.xml" >"$dir/checker/kinds.bin"
join "$dir/kinds-comment.xml" "$dir/kinds-target.xml" >"$dir/checker/kinds-comment.bin"
join "$dir/kinds-source.xml" "$dir/kinds-imf.xml" >"$dir/checker/kinds-imf.bin"
if [ -d "$examples" ]; then
  ex=("$examples"/*.XML)
  for ((i = 0; i < ${#ex[@]}; i++)); do
    next=${ex[$(((i + 1) % ${#ex[@]}))]}
    join "${ex[$i]}" "$next" "${ex[$i]}" >"$dir/checker/example-$i.bin"
  done
fi

# List files.
mkdir -p "$dir/lists"
printf 'DMC-A.XML\nDMC-B.XML\tTitle\r\n\tDMC-C.XML\n\r\n\n\t\r\nlast-without-end' >"$dir/lists/mixed"
printf 'DMC-A\0.XML\nPMC-B.XML\r\n' >"$dir/lists/nul"
{ head -c 3000 /dev/zero | tr '\0' 'A'; printf '.XML\n\t\t\n'; } >"$dir/lists/long"

# XPath: an expression the tools use on its first line, then a document.
mkdir -p "$dir/xpath"
n=0
while IFS= read -r expr; do
  for doc in dm-current dm-old pm-current entities; do
    { printf '%s\n' "$expr"; cat "$dir/$doc.xml"; } >"$dir/xpath/$n-$doc.xml"
  done
  n=$((n + 1))
done <<'X'
.//issueInfo|.//issno
.//language
//content|//dmlContent|//dml
//dmAddress|//dmaddres|//pmAddress|//pmaddres
//dmRef|//pmRef|//refdm[*]|//refpm
//dmRef|//refdm[*]|//pmRef|//refpm|//externalPubRef
//content//dmRef|//content//refdm[*]|//content//pmRef|//content//refpm
//externalPubAddress
.//dmRef|.//refdm|.//addresdm|.//pmRef|.//refpm|.//infoEntityRef|//@infoEntityIdent|//@boardno|.//commentRef
@modelIdentCode|modelic
@issueNumber|@issno
@inWork|@inwork
@languageIsoCode|@language
@learnCode
commentRefIdent/commentCode
dmAddressItems|self::dmaddres
dmCode|.//avee
dmIdent|self::dmaddres
dmRefIdent/dmCode|dmc/avee|avee
dmRefIdent/identExtension|dmcextension
dmRefIdent/language|language
dmRefIdent|self::refdm
identExtension|dmcextension
issueDate|issdate
issueInfo|issno
pmRefIdent/pmCode|pmc
pmRefIdent|self::refpm
pmTitle|pmtitle
externalPubRefIdent
string(//dmIdent/issueInfo/@inWork|//pmIdent/issueInfo/@inWork)
X

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>corvela</name>
    <message>
        <source>%1 items</source>
        <translation>%1 Werte</translation>
    </message>
    <message>
        <source>1 item</source>
        <translation>1 Wert</translation>
    </message>
    <message>
        <source>%1 is not a valid integer value</source>
        <translation>%1 ist kein gültiger ganzzahliger Wert</translation>
    </message>
    <message>
        <source>%1 is not a valid date</source>
        <translation>%1 ist kein gültiges Datum</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is outside the dates the date editor can show (%2 to %3)</source>
        <translation>&apos;%1&apos; liegt außerhalb der Daten, die das Datumsfeld anzeigen kann (%2 bis %3)</translation>
    </message>
    <message>
        <source>Change %1 to %2</source>
        <translation>%1 auf %2 ändern</translation>
    </message>
    <message>
        <source>An event handler failed.</source>
        <translation>Eine Ereignisbehandlung ist fehlgeschlagen.</translation>
    </message>
</context>
</TS>

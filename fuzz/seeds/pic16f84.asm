; Seed program for the fuzz targets: code, a configuration word, EEPROM data and labels.
        list    p=16f84
        include <p16f84.inc>
        __config _XT_OSC & _WDT_OFF
COUNT   equ     0x0C
        org     0
start   bsf     STATUS, RP0
        clrf    TRISB
        bcf     STATUS, RP0
loop    incf    COUNT, f
        btfss   STATUS, Z
        goto    loop
        call    sub
        goto    start
sub     retlw   0x55
        org     0x2100
        de      1, 2, 3
        end

; Seed program for the fuzz targets: a 12-bit core program with its reset vector.
        list    p=16c54
        include <p16c5x.inc>
        __config _RC_OSC & _WDT_ON & _CP_OFF
CNT     equ     0x08
        org     0x1FF
        goto    start
        org     0
start   movlw   0x0F
        tris    PORTB
        movwf   CNT
again   decfsz  CNT, f
        goto    again
        goto    start
        end

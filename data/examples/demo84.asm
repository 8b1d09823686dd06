; Demo program for a PIC16F84 on the 14-bit emulators.
; Counts on PORTB, keeps a running sum in SUM and calls a small subroutine, so that
; Go, Halt, stepping, Step Over and breakpoints all have something to show.

        processor 16f84
        include "p16f84.inc"
        errorlevel -302         ; bank switching is done by hand below
        __config _XT_OSC & _WDT_OFF & _PWRTE_ON & _CP_OFF

COUNT   equ     0x0C            ; loop counter
SUM     equ     0x0D            ; running sum of the counter
TICKS   equ     0x0E            ; passes through the main loop

        org     0x0000
        goto    start

        org     0x0005
start:
        bsf     STATUS, RP0
        clrf    TRISB           ; PORTB all outputs
        bcf     STATUS, RP0
        clrf    PORTB
        clrf    SUM
        clrf    TICKS
main:
        movlw   0x10
        movwf   COUNT
count:
        movf    COUNT, W
        movwf   PORTB
        call    accumulate
        decfsz  COUNT, F
        goto    count
        incf    TICKS, F
        goto    main

accumulate:
        addwf   SUM, F          ; SUM := SUM + W
        retlw   0

        end

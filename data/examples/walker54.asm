; Example project for a PIC16C54 (12-bit core), MPASM syntax.
; Walks a bit along PORTB with a subroutine call per step and counts the passes; PASSES
; and the walking PATTERN are in the watch list.

        processor 16c54
        include "p16c54.inc"
        __config _XT_OSC & _WDT_OFF & _CP_OFF

PATTERN equ     0x08            ; the bit shown on PORTB
PASSES  equ     0x09            ; completed walks

        org     0x0000
start:
        movlw   0x00
        tris    PORTB           ; PORTB all outputs
        clrf    PASSES
        movlw   0x01
        movwf   PATTERN
loop:
        movf    PATTERN, W
        movwf   PORTB
        call    advance
        goto    loop

advance:                        ; PATTERN rotated left; a full walk counts in PASSES
        bcf     STATUS, C
        rlf     PATTERN, F
        btfsc   STATUS, C
        incf    PASSES, F
        btfsc   STATUS, C
        bsf     PATTERN, 0
        retlw   0

        org     0x01FF
        goto    start           ; reset vector

        end
